// The machine-wide settings folder as the package sets it up: root:group 2775, written by the
// group's members and root, read by everyone. Real kornexa-admin processes under their own user ids
// (through setpriv): members saving at once, a reader outside the group, and a member who plants
// links and files for root or another member to trip over.
#include "NamedLock.h"
#include "XmlStorageVlr.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Group id given to member processes through setpriv's --groups and set as the folder's group in
// init(); the ids need no entry in the user database, because setpriv takes them as numbers.
constexpr gid_t kGroup = 61500;      // may change connections
constexpr uid_t kMember = 61501;     // plants what it likes in the folder
constexpr uid_t kOtherMember = 61502;
constexpr uid_t kReader = 61503;     // outside the group

// Outcome of one finished run; code stays -1 when the process did not finish within admin()'s wait
// or did not exit normally, and the output fields then stay empty.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// Snapshot of a file that tests take before and after a run; the defaulted == compares all four
// fields, so any change to content, owner, group or permission bits fails the comparison.
struct Attributes
{
    QByteArray bytes;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    bool operator==(const Attributes &other) const = default;
};

// lstat gives the owner and mode of the entry itself, even when it is a link, but QFile follows a
// link, so bytes come from its target; a missing path returns the all-zero value with empty bytes.
Attributes attributesOf(const QString &path)
{
    Attributes a;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return a;
    a.owner = st.st_uid;
    a.group = st.st_gid;
    // Keeps the setuid, setgid and sticky bits with the permissions and drops the file-type bits,
    // so a link and a regular file are compared only by these fields.
    a.mode = st.st_mode & 07777;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        a.bytes = file.readAll();
    return a;
}

// QTest uses this overload to print Attributes when a QCOMPARE on them fails; for example, 12
// bytes owned by root in group 61500 with mode 0664 print as "12 bytes, 0:61500 0664".
char *toString(const Attributes &a)
{
    return QTest::toString(QStringLiteral("%1 bytes, %2:%3 %4")
                               .arg(a.bytes.size())
                               .arg(a.owner)
                               .arg(a.group)
                               .arg(a.mode, 4, 8, QLatin1Char('0')));
}

// Truncates and rewrites an existing file rather than replacing it, so its owner stays; the chmod
// afterwards sets the exact mode, which the umask could otherwise change at creation; a short
// write returns false.
bool writeFile(const QString &path, const QByteArray &content, mode_t mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A link as `owner` would plant it.
bool plantLink(const QString &target, const QString &link, uid_t owner)
{
    // Removes whatever holds the name, so symlink() does not fail because the entry already
    // exists.
    QFile::remove(link);
    // lchown changes the link's own owner, not its target's, so the link looks like the member
    // made it; this needs root, and the whole call is false if either step fails.
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0
        && ::lchown(QFile::encodeName(link).constData(), owner, kGroup) == 0;
}

} // namespace

// Each slot runs against a fresh temporary tree made by init(), and every program run goes through
// setpriv under the chosen user and group ids.
class TestSharedFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void membersSavingAtOnceLoseNothing();
    void readerLoadsWhileTheLockIsHeldAndIsToldWhoMaySave();
    void waitingIsNeverSilent();
    void plantedEntriesNeverReachRoot_data();
    void plantedEntriesNeverReachRoot();
    void oversizedFileIsSetAsideUnread();
    void squattedLockIsRefusedAndSaysSo();

private:
    QString folder() const { return m_dir->filePath(QStringLiteral("common/Velora")); }
    QString settings() const { return folder() + QStringLiteral("/ProgramData.xml"); }
    // The lock file the store keeps beside the settings file; tests replace it or turn it into a
    // link.
    QString lockFile() const { return TvlrAppXMLFileStorage::LockFileName(settings()); }
    // Defaults run the program as root with the group as a supplementary group.
    Run admin(const QStringList &args, uid_t uid = 0, bool member = true);
    std::unique_ptr<QProcess> startAdmin(const QStringList &args, uid_t uid, bool member);
    // Parses stdout of "list --json" as an array of objects with a "name" field; output that is
    // not such an array yields an empty list.
    QStringList storedNames(uid_t uid = 0);

    // Replaced in every init(), which deletes the previous test's tree along with the old
    // QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A copy of the program where the other ids may run it: the build tree may lie in a folder
    // only its owner can enter.
    std::unique_ptr<QTemporaryDir> m_programDir;
    QString m_program;
};

void TestSharedFolder::initTestCase()
{
    // Setting other user ids through setpriv and changing owners with chown/lchown both need root.
    if (::geteuid() != 0)
        QSKIP("needs the superuser to run processes under other user ids");
    m_programDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_programDir->isValid());
    // The temporary folder starts out private to its creator; 0755 lets the other ids reach and
    // run the copied program.
    QVERIFY(::chmod(QFile::encodeName(m_programDir->path()).constData(), 0755) == 0);
    m_program = m_programDir->filePath(QStringLiteral("kornexa-admin"));
    // KORNEXA_ADMIN is a path defined at build time; the copy is what every run starts.
    QVERIFY(QFile::copy(QStringLiteral(KORNEXA_ADMIN), m_program));
    QVERIFY(::chmod(QFile::encodeName(m_program).constData(), 0755) == 0);
}

void TestSharedFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Root of the tree and "common" get 0755 so ids that are not root can reach the shared folder
    // below them.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("common/Velora")));
    QVERIFY(::chmod(QFile::encodeName(m_dir->filePath(QStringLiteral("common"))).constData(), 0755) == 0);
    // root:group with 02775 matches the packaged folder: the setgid bit makes files created inside
    // take the group, and the group may create and rename entries.
    QVERIFY(::chown(QFile::encodeName(folder()).constData(), 0, kGroup) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder()).constData(), 02775) == 0);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("local")));
    // 01777 lets every id create its own local data, while the sticky bit stops them removing each
    // other's entries.
    QVERIFY(::chmod(QFile::encodeName(m_dir->filePath(QStringLiteral("local"))).constData(), 01777) == 0);
}

std::unique_ptr<QProcess> TestSharedFolder::startAdmin(const QStringList &args, uid_t uid, bool member)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the program at the temporary tree instead of the machine's real folders.
    env.insert(QStringLiteral("VELORA_COMMON_APPDATA"), m_dir->filePath(QStringLiteral("common")));
    env.insert(QStringLiteral("VELORA_LOCAL_APPDATA"), m_dir->filePath(QStringLiteral("local")));
    // Removed so the child running under another id does not inherit root's value.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    process->setProcessEnvironment(env);
    // The primary group id is set to the same number as the user id, so it is never kGroup.
    QStringList line {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid)};
    // A member has kGroup as its only supplementary group; a reader has none, so only the "other"
    // permission bits apply to it.
    line << (member ? QStringLiteral("--groups=%1").arg(kGroup) : QStringLiteral("--clear-groups"));
    line << m_program << args;
    process->start(QStringLiteral("setpriv"), line);
    return process;
}

Run TestSharedFolder::admin(const QStringList &args, uid_t uid, bool member)
{
    const auto process = startAdmin(args, uid, member);
    Run run;
    // After 60 seconds the run is given up and returned with code -1 and no output.
    if (!process->waitForFinished(60000))
        return run;
    run.code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    run.out = QString::fromUtf8(process->readAllStandardOutput());
    run.err = QString::fromUtf8(process->readAllStandardError());
    return run;
}

QStringList TestSharedFolder::storedNames(uid_t uid)
{
    const Run list = admin({QStringLiteral("list"), QStringLiteral("--json")}, uid);
    QStringList names;
    for (const QJsonValue &entry : QJsonDocument::fromJson(list.out.toUtf8()).array())
        names << entry.toObject().value(QStringLiteral("name")).toString();
    return names;
}

// Each member's processes register their own names while the other's do the same: every name a
// process was told is registered is stored, and nothing else was lost.
void TestSharedFolder::membersSavingAtOnceLoseNothing()
{
    // Root saves one connection before the race; it must survive all the concurrent saves.
    QCOMPARE(admin({QStringLiteral("add"), QStringLiteral("Base"), QStringLiteral("--local"), QStringLiteral("--folder"),
                    QStringLiteral("/base")})
                 .code,
             1);
    // Four writers of 12 each give 48 names.
    constexpr int perProcess = 12;
    std::vector<std::unique_ptr<QProcess>> writers;
    std::vector<QString> prefixes;
    // Two writers per member, so saves collide between processes of the same id as well as of
    // different ids.
    for (const uid_t uid : {kMember, kOtherMember, kMember, kOtherMember}) {
        // The writer index makes each prefix unique even for the same uid; the first writer gets
        // "U61501P0x" and registers U61501P0x0 to U61501P0x11.
        const QString prefix = QStringLiteral("U%1P%2x").arg(uid).arg(writers.size());
        prefixes.push_back(prefix);
        // One shell per writer, running its registrations one after another and saying each code.
        auto shell = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELORA_COMMON_APPDATA"), m_dir->filePath(QStringLiteral("common")));
        env.insert(QStringLiteral("VELORA_LOCAL_APPDATA"), m_dir->filePath(QStringLiteral("local")));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        shell->setProcessEnvironment(env);
        // In the sh -c script $0 is the program path and $1 the prefix; each line printed is "name
        // exitcode", collected once the shell ends.
        shell->start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                      QStringLiteral("--groups=%1").arg(kGroup), QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("i=0; while [ $i -lt %1 ]; do \"$0\" add \"$1$i\" --local --folder /d >/dev/null 2>&1; "
                                     "echo \"$1$i $?\"; i=$((i+1)); done")
                          .arg(perProcess),
                      m_program, prefix});
        writers.push_back(std::move(shell));
    }
    QStringList registered;
    for (auto &writer : writers) {
        // All four shells were started before any wait, so they run at once; each gets up to two
        // minutes.
        QVERIFY(writer->waitForFinished(120000));
        for (const QString &line : QString::fromUtf8(writer->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(u' ');
            // A line without a second field gives an empty string and fails here, as does any code
            // other than 1.
            QCOMPARE(parts.value(1), QStringLiteral("1"));   // every one registered
            registered << parts.value(0);
        }
    }
    QCOMPARE(registered.size(), 4 * perProcess);
    const QStringList stored = storedNames();
    QVERIFY2(stored.contains(QStringLiteral("Base")), "an untouched connection was lost");
    // The lookup ignores case, so a name counts as stored whatever case the list reports it in.
    for (const QString &name : std::as_const(registered))
        QVERIFY2(stored.contains(name, Qt::CaseInsensitive), qPrintable(name + QStringLiteral(" was reported registered but is missing")));
    // 48 registered plus Base makes 49; a larger list would mean entries the writers never
    // reported.
    QCOMPARE(stored.size(), 4 * perProcess + 1);
    // Whoever saved last, the next member can still write the file.
    QCOMPARE(admin({QStringLiteral("delete"), QStringLiteral("Base"), QStringLiteral("--yes")}, kOtherMember).code, 3);
}

void TestSharedFolder::readerLoadsWhileTheLockIsHeldAndIsToldWhoMaySave()
{
    QCOMPARE(admin({QStringLiteral("add"), QStringLiteral("Demo"), QStringLiteral("--local"), QStringLiteral("--folder"),
                    QStringLiteral("/demo")},
                   kMember)
                 .code,
             1);
    // Taken after the member's save, so any later write by the reader would show as a difference.
    const Attributes before = attributesOf(settings());
    // The reader may not open the lock file at all, so it cannot hold anyone up either.
    QVERIFY(::access(QFile::encodeName(lockFile()).constData(), F_OK) == 0);
    // The test process holds the store's named lock for the rest of the slot, so any run that
    // needs it must wait.
    NamedLock held(TvlrAppXMLFileStorage::StorageLockName(settings()), folder());
    QCOMPARE(held.acquire(), NamedLock::Result::Acquired);

    // The reader is outside the group; listing must finish with code 0 within its 5-second limit
    // even though the lock is held.
    const Run list = admin({QStringLiteral("list"), QStringLiteral("--timeout"), QStringLiteral("5")}, kReader, false);
    QCOMPARE(list.code, 0);
    QVERIFY2(list.out.contains(QStringLiteral("Demo")), qPrintable(list.out));

    // A save by the reader must end with code 74, naming the denied file and telling which group
    // may change connections, and leave the file as it was.
    const Run add = admin({QStringLiteral("add"), QStringLiteral("Otra"), QStringLiteral("--local"), QStringLiteral("--folder"),
                           QStringLiteral("/o"), QStringLiteral("--timeout"), QStringLiteral("5")},
                          kReader, false);
    QCOMPARE(add.code, 74);
    QVERIFY2(add.err.contains(settings() + QStringLiteral(": Permiso denegado.\n")), qPrintable(add.err));
    QVERIFY2(add.err.contains(QStringLiteral("Solo los miembros del grupo \"%1\" pueden cambiar las conexiones.").arg(kGroup)),
             qPrintable(add.err));
    QCOMPARE(attributesOf(settings()), before);
}

void TestSharedFolder::waitingIsNeverSilent()
{
    QCOMPARE(admin({QStringLiteral("add"), QStringLiteral("Demo"), QStringLiteral("--local"), QStringLiteral("--folder"),
                    QStringLiteral("/demo")})
                 .code,
             1);
    const Attributes before = attributesOf(settings());
    NamedLock held(TvlrAppXMLFileStorage::StorageLockName(settings()), folder());
    QCOMPARE(held.acquire(), NamedLock::Result::Acquired);
    // The member does need the lock, which the test holds, so its 1.5-second limit runs out.
    const Run add = admin({QStringLiteral("add"), QStringLiteral("Otra"), QStringLiteral("--local"), QStringLiteral("--folder"),
                           QStringLiteral("/o"), QStringLiteral("--timeout"), QStringLiteral("1.5")},
                          kMember);
    QCOMPARE(add.code, 74);
    // The waiting notice must be the first thing on stderr, printed before the timeout report that
    // follows.
    QVERIFY2(add.err.startsWith(QStringLiteral("kornexa-admin: esperando a que otro programa termine de usar el archivo de configuración\n")),
             qPrintable(add.err));
    QVERIFY2(add.err.contains(QStringLiteral("TJvCustomAppStorage.Synchronize:") + settings() + QStringLiteral(": Mutex Timeout")),
             qPrintable(add.err));
    QCOMPARE(attributesOf(settings()), before);

    // Once released, the same command must succeed with code 1 and write nothing to stderr.
    held.release();
    const Run again = admin({QStringLiteral("add"), QStringLiteral("Otra"), QStringLiteral("--local"), QStringLiteral("--folder"),
                             QStringLiteral("/o"), QStringLiteral("--timeout"), QStringLiteral("1.5")},
                            kMember);
    QCOMPARE(again.code, 1);
    QCOMPARE(again.err, QString());
}

// A member puts something in the folder for root to use; root's own programs run over it. The file
// the member aimed at keeps its bytes, owner and permissions, and the member gets to read nothing.
void TestSharedFolder::plantedEntriesNeverReachRoot_data()
{
    // "*lock" is a marker meaning the lock file, whose path comes from LockFileName() rather than
    // a name in the folder.
    QTest::addColumn<QString>("planted");     // name in the folder that becomes a link
    // A non-empty value replaces the real settings file, so the store has to fall back on the
    // planted history entries.
    QTest::addColumn<QByteArray>("settingsContent");   // what the settings file holds, when not the link
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("history");   // the history copies stay
    QTest::newRow("settings file, list") << "ProgramData.xml" << QByteArray() << "list" << 0 << true;
    QTest::newRow("settings file, add") << "ProgramData.xml" << QByteArray() << "add" << 1 << true;
    QTest::newRow("settings file, no history, list") << "ProgramData.xml" << QByteArray() << "list" << 0 << false;
    QTest::newRow("settings file, no history, add") << "ProgramData.xml" << QByteArray() << "add" << 1 << false;
    QTest::newRow("newest history copy") << "ProgramData.~001~" << QByteArray(64, '\0') << "list" << 0 << true;
    QTest::newRow("older history copy") << "ProgramData.~002~" << QByteArray("<<damaged") << "list" << 0 << true;
    QTest::newRow("damaged copy") << "ProgramData.~bad~" << QByteArray("<<damaged") << "add" << 1 << true;
    QTest::newRow("old temporary name") << "ProgramData.xml.tmp" << QByteArray() << "add" << 1 << true;
    QTest::newRow("history temporary") << "ProgramData.~001~.tmp" << QByteArray() << "add" << 1 << true;
    // Only the lock row expects code 74; every other row expects the command to succeed.
    QTest::newRow("lock") << "*lock" << QByteArray() << "add" << 74 << true;
}

void TestSharedFolder::plantedEntriesNeverReachRoot()
{
    QFETCH(QString, planted);
    QFETCH(QByteArray, settingsContent);
    QFETCH(QString, command);
    QFETCH(int, code);
    QFETCH(bool, history);
    // Root saves three times; the rows without history remove copies 1 and 2 under QVERIFY, so
    // these saves must leave both behind.
    for (const char *name : {"Demo", "Caja", "Otra"}) {
        QCOMPARE(admin({QStringLiteral("add"), QString::fromLatin1(name), QStringLiteral("--local"),
                        QStringLiteral("--folder"), QStringLiteral("/x")})
                     .code,
                 1);
    }
    // Root's secret, in a form the store would take for a settings file if it read it.
    const QString secretFolder = m_dir->filePath(QStringLiteral("root-only"));
    // 0700 on the folder keeps every id but root out of the secret file.
    QVERIFY(QDir().mkpath(secretFolder));
    QVERIFY(::chmod(QFile::encodeName(secretFolder).constData(), 0700) == 0);
    const QString victim = secretFolder + QStringLiteral("/secreto");
    // The secret is a well-formed settings file with a connection named Secreto, so its name
    // turning up anywhere shows the store read it.
    QVERIFY(writeFile(victim,
                      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<ProgramData>\r\n  "
                      "<LocalMachine>\r\n    <Software>\r\n      <Velora>\r\n        <Conexiones>\r\n          <Secreto>\r\n"
                      "            <Tipo_de_acceso>1</Tipo_de_acceso>\r\n            <Nombre_del_servidor/>\r\n"
                      "            <Protocolo>0</Protocolo>\r\n            <Directorio_de_datos>clave</Directorio_de_datos>\r\n"
                      "          </Secreto>\r\n        </Conexiones>\r\n      </Velora>\r\n    </Software>\r\n"
                      "  </LocalMachine>\r\n</ProgramData>\r\n",
                      0640));
    const Attributes before = attributesOf(victim);

    // Names the entry that becomes the link: the lock file for "*lock", otherwise the planted name
    // inside the folder.
    const QString entry = planted == QLatin1String("*lock") ? lockFile() : folder() + u'/' + planted;
    // With 64 zero bytes or "<<damaged" in place of the settings file, the rows naming a history
    // copy force the store to look there.
    if (!settingsContent.isEmpty()) {
        QVERIFY(QFile::remove(settings()));
        QVERIFY(writeFile(settings(), settingsContent, 0664));
    }
    if (!history) {
        QVERIFY(QFile::remove(TvlrAppXMLFileStorage::HistoryName(settings(), 1)));
        QVERIFY(QFile::remove(TvlrAppXMLFileStorage::HistoryName(settings(), 2)));
    }
    // The link belongs to the member and the group, as if the member had made it in the
    // group-writable folder.
    QVERIFY(plantLink(victim, entry, kMember));

    QStringList args {command};
    if (command == QLatin1String("add"))
        args << QStringLiteral("Nueva") << QStringLiteral("--local") << QStringLiteral("--folder") << QStringLiteral("/n");
    const Run run = admin(args);
    // QVERIFY2 rather than QCOMPARE so a wrong exit code also shows the program's stderr.
    QVERIFY2(run.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(run.err)));
    // Target content, owner, group and mode must all be unchanged.
    QCOMPARE(attributesOf(victim), before);
    // attributesOf reads through a link, so this also fails if the settings name still leads to
    // the secret.
    QVERIFY(!attributesOf(settings()).bytes.contains("Secreto"));
    QVERIFY(!run.out.contains(QStringLiteral("Secreto")));
    // In the lock row the run is refused with the message checked below, and nothing else is
    // checked.
    if (code == 74) {
        QVERIFY2(run.err.contains(QStringLiteral("Failed to create mutex")), qPrintable(run.err));
        return;
    }
    // The list is the one the members saved, from the file or its history; with no history there
    // is no list to come back.
    const QStringList names = storedNames();
    // "Nueva" must be stored exactly when the command was add.
    QCOMPARE(names.contains(QStringLiteral("Nueva")), command == QLatin1String("add"));
    if (!history) {
        // With the settings file planted and both copies gone, nothing of the members' list can
        // come back: 1 name after add, 0 after list.
        QCOMPARE(names.size(), command == QLatin1String("add") ? 1 : 0);
        return;
    }
    QVERIFY2(names.contains(QStringLiteral("Demo")) && names.contains(QStringLiteral("Caja")), qPrintable(names.join(u',')));
    // A member can go on saving after root.
    QCOMPARE(admin({QStringLiteral("delete"), QStringLiteral("Caja"), QStringLiteral("--yes")}, kOtherMember).code, 3);
}

// A settings file far beyond any list of connections costs another member neither the time to
// read it nor the memory: it is set aside as it is, and the list comes from history.
void TestSharedFolder::oversizedFileIsSetAsideUnread()
{
    QCOMPARE(admin({QStringLiteral("add"), QStringLiteral("Demo"), QStringLiteral("--local"), QStringLiteral("--folder"),
                    QStringLiteral("/demo")},
                   kOtherMember)
                 .code,
             1);
    // The member's saved file is removed, so the huge file below is a new entry in the folder.
    QVERIFY(QFile::remove(settings()));
    {
        QFile huge(settings());
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // Resizing the empty file gives 200 * 1024 * 1024 = 209715200 bytes.
        QVERIFY(huge.resize(200 * 1024 * 1024));
    }
    // Owned by the first member while the other member runs the save, as if one member had left it
    // for the other.
    QVERIFY(::chown(QFile::encodeName(settings()).constData(), kMember, kGroup) == 0);
    QVERIFY(::chmod(QFile::encodeName(settings()).constData(), 0664) == 0);   // as members save it
    struct stat hugeFile;
    // Inode and size recorded so the set-aside copy can be proven to be this same file.
    QCOMPARE(::stat(QFile::encodeName(settings()).constData(), &hugeFile), 0);

    const Run add = admin({QStringLiteral("add"), QStringLiteral("Nueva"), QStringLiteral("--local"),
                           QStringLiteral("--folder"), QStringLiteral("/n")},
                          kOtherMember);
    QCOMPARE(add.code, 1);
    // The exact list, Demo then Nueva, shows the old list came back from history and nothing came
    // from the huge file.
    QCOMPARE(storedNames(), (QStringList {QStringLiteral("Demo"), QStringLiteral("Nueva")}));
    struct stat aside;
    QCOMPARE(::stat(QFile::encodeName(TvlrAppXMLFileStorage::DamagedCopyName(settings())).constData(), &aside), 0);
    // Same inode, size and owner: the file was moved aside whole under the damaged-copy name, not
    // copied, truncated or rewritten.
    QCOMPARE(aside.st_ino, hugeFile.st_ino);
    QCOMPARE(aside.st_size, hugeFile.st_size);
    QCOMPARE(aside.st_uid, kMember);
}

// A member who makes the lock file its own alone makes the others' saves fail with a word, not
// wait or write unlocked.
void TestSharedFolder::squattedLockIsRefusedAndSaysSo()
{
    QCOMPARE(admin({QStringLiteral("add"), QStringLiteral("Demo"), QStringLiteral("--local"), QStringLiteral("--folder"),
                    QStringLiteral("/demo")})
                 .code,
             1);
    const Attributes before = attributesOf(settings());
    // The lock file is replaced by one only the first member can open, in that member's own group
    // rather than kGroup.
    QVERIFY(QFile::remove(lockFile()));
    QVERIFY(writeFile(lockFile(), QByteArray(), 0600));
    QVERIFY(::chown(QFile::encodeName(lockFile()).constData(), kMember, kMember) == 0);
    const Run add = admin({QStringLiteral("add"), QStringLiteral("Nueva"), QStringLiteral("--local"),
                           QStringLiteral("--folder"), QStringLiteral("/n"), QStringLiteral("--timeout"), QStringLiteral("5")},
                          kOtherMember);
    // Despite the 5-second limit, the other member's save must end with code 74 and the message
    // below, leaving the settings file unchanged.
    QCOMPARE(add.code, 74);
    QVERIFY2(add.err.contains(QStringLiteral("Failed to create mutex")), qPrintable(add.err));
    QCOMPARE(attributesOf(settings()), before);
}

// The test needs no GUI, so the main function builds a QCoreApplication-based runner.
QTEST_GUILESS_MAIN(TestSharedFolder)
#include "tst_shared_folder.moc"

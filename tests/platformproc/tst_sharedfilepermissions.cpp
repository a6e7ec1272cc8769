/*
 * Checks RestrictSharedFileWrites, which hands a settings file to the administrators' group and
 * takes the write right from others. init gives each test a fresh temporary folder that other
 * users can enter. writeFile creates a file with a chosen mode, the test calls the function, and
 * attributesOf reads the mode and group back. Symbolic links, second hard names other than the
 * named history copy, folders and missing paths must be refused and left unchanged. Tests that
 * need a second user copy the probe program into the folder and run it as nobody through setpriv,
 * and are skipped without the superuser.
 */
#include "SharedFilePermissions.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the rights and owning group are compared; a failed stat gives both as zero.
struct TAttributes
{
    mode_t Mode = 0;
    gid_t Group = 0;
};

TAttributes attributesOf(const QString &aPath)
{
    struct stat st{};
    if (::stat(QFile::encodeName(aPath).constData(), &st) != 0)
        return {};
    // 07777 keeps the rights together with the set-id and sticky bits and drops the file-type
    // bits.
    return {mode_t(st.st_mode & 07777), st.st_gid};
}

// Group id of the first name in AdministratorGroups that exists here, or 0 when none does.
gid_t administrators()
{
    for (const QString &name : AdministratorGroups) {
        if (const struct group *entry = ::getgrnam(name.toLocal8Bit().constData()))
            return entry->gr_gid;
    }
    return 0;
}

} // namespace

class TestSharedFilePermissions : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void ownFileGetsSharedRights_data();
    void ownFileGetsSharedRights();
    void linkedFileIsLeftAlone_data();
    void linkedFileIsLeftAlone();
    void historyNameIsTheOnlyOtherName();
    void notAFile_data();
    void notAFile();
    void otherUserCannotChangeIt();
    void hardenedFileRefusesOtherUsersWrites_data();
    void hardenedFileRefusesOtherUsersWrites();

private:
    QString writeFile(const QString &aName, mode_t aMode);
    // Runs the probe as the unprivileged user "nobody"; needs the superuser.
    QString probeAsNobody(const QString &aOperation, const QString &aPath);

    std::unique_ptr<QTemporaryDir> FDir;
};

void TestSharedFilePermissions::init()
{
    // A new folder for every test and row, so names such as ProgramData.xml never clash.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    // Reachable by the other user of the tests.
    QVERIFY(::chmod(QFile::encodeName(FDir->path()).constData(), 0755) == 0);
}

// Returns an empty path when the file cannot be written or given its mode; callers check for that.
QString TestSharedFilePermissions::writeFile(const QString &aName, mode_t aMode)
{
    const QString path = FDir->filePath(aName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("<ProgramData/>") < 0)
        return QString();
    file.close();
    // chmod after writing, because the rights given at creation pass through the umask and could
    // not set the set-group-id bit of one row.
    if (::chmod(QFile::encodeName(path).constData(), aMode) != 0)
        return QString();
    return path;
}

QString TestSharedFilePermissions::probeAsNobody(const QString &aOperation, const QString &aPath)
{
    QProcess probe;
    // A copy in the test's own folder: the build tree may lie in a folder only its owner can enter.
    const QString program = FDir->filePath(QStringLiteral("permissions_probe"));
    // Copied once per folder and made runnable by everyone, because nobody must be able to execute
    // it.
    if (!QFile::exists(program)
        && (!QFile::copy(QStringLiteral(KORNEXA_PERMISSIONS_PROBE), program)
            || ::chmod(QFile::encodeName(program).constData(), 0755) != 0))
        return QStringLiteral("the probe could not be copied");
    // setpriv sets the real and effective user and group to nobody and nogroup and drops any extra
    // groups, then runs the probe with the operation and path.
    probe.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                 program, aOperation, aPath});
    // Any failure to run returns text that is neither 0 nor 1, so the comparing test fails and
    // shows the error output.
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("probe failed: ") + QString::fromLocal8Bit(probe.readAllStandardError());
    return QString::fromLatin1(probe.readAllStandardOutput().trimmed());
}

void TestSharedFilePermissions::ownFileGetsSharedRights_data()
{
    QTest::addColumn<int>("before");
    QTest::newRow("writable by all") << 0666;
    QTest::newRow("private") << 0600;
    QTest::newRow("read-only") << 0444;
    // 02775 shows that set-group-id and execute bits go too: the result is only 0664 or 0644.
    QTest::newRow("executable, set-group-id") << 02775;
}

void TestSharedFilePermissions::ownFileGetsSharedRights()
{
    QFETCH(int, before);
    const QString path = writeFile(QStringLiteral("ProgramData.xml"), mode_t(before));
    QVERIFY(!path.isEmpty());

    const bool done = RestrictSharedFileWrites(path);

    const TAttributes after = attributesOf(path);
    // Handing the file to the administrators' group needs the superuser or a member of it.
    const bool handedOver = after.Group == administrators();
    QCOMPARE(done, handedOver);
    if (::geteuid() == 0)
        QVERIFY(handedOver);
    // With the group handed over, the group keeps write and the mode is 0664; without it, write is
    // taken from the group as well, giving 0644, for instance 0666 becomes 0644.
    QCOMPARE(after.Mode, mode_t(handedOver ? 0664 : 0644));
    QFile file(path);
    // Only rights change; the contents must stay.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("<ProgramData/>"));
}

// Whoever may write the folder could have put the link or the second name there: the file behind
// either keeps its rights.
void TestSharedFilePermissions::linkedFileIsLeftAlone_data()
{
    QTest::addColumn<bool>("symbolic");
    QTest::newRow("symbolic link") << true;
    QTest::newRow("second name") << false;
}

void TestSharedFilePermissions::linkedFileIsLeftAlone()
{
    QFETCH(bool, symbolic);
    const QString target = writeFile(QStringLiteral("real.xml"), 0640);
    const TAttributes before = attributesOf(target);
    const QString link = FDir->filePath(QStringLiteral("ProgramData.xml"));
    if (symbolic)
        QVERIFY(QFile::link(target, link));
    else
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    // The history copy named here does not exist, so it cannot excuse the second name, and both
    // kinds of link are refused.
    QVERIFY(!RestrictSharedFileWrites(link, FDir->filePath(QStringLiteral("ProgramData.~001~"))));
    QCOMPARE(attributesOf(target).Mode, before.Mode);
    QCOMPARE(attributesOf(target).Group, before.Group);
}

// The newest history copy is a second name of the file the store wrote: that one is hardened.
void TestSharedFilePermissions::historyNameIsTheOnlyOtherName()
{
    const QString path = writeFile(QStringLiteral("ProgramData.xml"), 0666);
    const QString history = FDir->filePath(QStringLiteral("ProgramData.~001~"));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(history).constData()), 0);
    RestrictSharedFileWrites(path, history);
    // Only the others-write bit is checked, because whether the group changed depends on the user
    // running the test.
    QCOMPARE(attributesOf(path).Mode & 0002, mode_t(0));
}

void TestSharedFilePermissions::notAFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("missing.xml");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("inside a missing folder") << QStringLiteral("nowhere/ProgramData.xml");
}

void TestSharedFilePermissions::notAFile()
{
    QFETCH(QString, name);
    // Every row creates the folder with 0777, so the folder row can show that its rights stay
    // untouched.
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("folder")));
    QVERIFY(::chmod(QFile::encodeName(FDir->filePath(QStringLiteral("folder"))).constData(), 0777) == 0);
    const QString path = FDir->filePath(name);
    QVERIFY(!RestrictSharedFileWrites(path));
    if (name == QLatin1String("folder"))
        QCOMPARE(attributesOf(path).Mode, mode_t(0777));
    else
        QVERIFY(!QFile::exists(path));
}

// Another user may neither change the rights nor, by failing, harm the file.
void TestSharedFilePermissions::otherUserCannotChangeIt()
{
    if (::geteuid() != 0)
        QSKIP("needs the superuser to run a process as another user");
    const QString path = writeFile(QStringLiteral("ProgramData.xml"), 0666);
    QVERIFY(!path.isEmpty());
    const TAttributes before = attributesOf(path);

    // nobody owns neither the file nor the folder, so every step must be refused and the probe
    // prints 0.
    QCOMPARE(probeAsNobody(QStringLiteral("restrict"), path), QStringLiteral("0"));

    const TAttributes after = attributesOf(path);
    QCOMPARE(after.Mode, before.Mode);
    QCOMPARE(after.Group, before.Group);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("<ProgramData/>"));
}

void TestSharedFilePermissions::hardenedFileRefusesOtherUsersWrites_data()
{
    QTest::addColumn<bool>("hardened");
    QTest::addColumn<QString>("readOnly");
    // After hardening, others can only read, so the probe prints 1; the untouched 0666 file stays
    // writable by nobody, so it prints 0.
    QTest::newRow("hardened") << true << QStringLiteral("1");
    QTest::newRow("writable by all") << false << QStringLiteral("0");
}

// The settings store replaces the file through its folder; it must still see that a hardened
// file is not this user's to write.
void TestSharedFilePermissions::hardenedFileRefusesOtherUsersWrites()
{
    QFETCH(bool, hardened);
    QFETCH(QString, readOnly);
    if (::geteuid() != 0)
        QSKIP("needs the superuser to run a process as another user");
    const QString path = writeFile(QStringLiteral("ProgramData.xml"), 0666);
    QVERIFY(!path.isEmpty());
    if (hardened)
        QVERIFY(RestrictSharedFileWrites(path));
    QCOMPARE(probeAsNobody(QStringLiteral("readonly"), path), readOnly);
}

QTEST_GUILESS_MAIN(TestSharedFilePermissions)
#include "tst_sharedfilepermissions.moc"

// The cross-process lock around loads and flushes, between real processes, and the platform pieces
// under it: lock file names, the ANSI code page, file permission tests.
#include "AnsiCodePage.h"
#include "FileSystem.h"
#include "NamedLock.h"
#include "VlrError.h"
#include "XmlStorageVlr.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the file, or empties it when it exists, as a signal to the other process. Returns
// whether the open succeeded; nothing is written to it.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Polls every 5 ms for the file to appear. Returns false once more than ms milliseconds have
// passed without it.
bool waitForFile(const QString &path, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Whether another process holds the lock of that name now, tried without waiting.
bool heldElsewhere(const QString &name, const QString &folder)
{
    // Opens the same file that NamedLock::lockFilePath names for this lock, then tries an
    // exclusive flock without waiting. A file that cannot be opened counts as not held. Only
    // EWOULDBLOCK counts as held. When the flock succeeds, closing the descriptor gives it up at
    // once.
    const int fd = ::open(QFile::encodeName(NamedLock::lockFilePath(name, folder)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

// Helper modes: the test binary run as a second process. A helper that has to wait first makes
// sure the lock is held elsewhere and says so ("blocked" file); once through, it checks that the
// holder had let go ("released" file, written by the holder just before it does).
int helperMain(const QStringList &args)
{
    // Argument layout: [1] mode, [2] lock name or settings path, [3]–[5] signal files, [6] lock
    // folder. Exit codes: 2 the lock was not acquired, 5 the lock was not held elsewhere when the
    // helper started, 4 the helper got through before the holder had let go, 3 the flush failed,
    // -1 unknown mode.
    const QString mode = args.value(1);
    if (mode == QLatin1String("--hold")) {
        // The holder touches "ready" once it has the lock and waits up to 60 s for "release". It
        // then touches "released" while still holding the lock, which is freed when the lock goes
        // out of scope on return. The wait result is ignored, so a timeout also ends in release.
        NamedLock lock(args.value(2), args.value(6));
        if (lock.acquire() != NamedLock::Result::Acquired)
            return 2;
        touch(args.value(3));
        waitForFile(args.value(4), 60000);
        touch(args.value(5));
        return 0;
    }
    if (mode == QLatin1String("--take")) {
        // Exiting with 5 here makes sure the waiter really had to wait, rather than taking a lock
        // that was already free.
        if (!heldElsewhere(args.value(2), args.value(6)))
            return 5;
        touch(args.value(4));
        NamedLock lock(args.value(2), args.value(6));
        if (lock.acquire() != NamedLock::Result::Acquired)
            return 2;
        // An empty path skips this check. A killed holder never writes "released".
        if (!args.value(5).isEmpty() && !QFile::exists(args.value(5)))
            return 4;   // got the lock while the holder still had it
        touch(args.value(3));
        return 0;
    }
    if (mode == QLatin1String("--flush")) {
        // The lock name comes from the settings path, and the lock folder is that file's
        // directory, the same pair the storage uses.
        if (!heldElsewhere(TvlrAppXMLFileStorage::StorageLockName(args.value(2)), QFileInfo(args.value(2)).path()))
            return 5;
        touch(args.value(3));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(args.value(2));
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("hijo"));
        storage.Flush();
        if (!QFile::exists(args.value(4)))
            return 4;   // flushed while the holder still had the lock
        return storage.LastFlushFailed() ? 3 : 0;
    }
    return -1;
}

} // namespace

class TestXmlStoreLock : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    void startHelper(QProcess &process, const QStringList &args)
    {
        // Starts this same test binary again; main sends arguments that begin with "--" to
        // helperMain.
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments(args);
        process.start();
        QVERIFY(process.waitForStarted());
    }

    // Until the helper says it is waiting for the lock; false at once when it ended instead.
    bool waitUntilBlocked(QProcess &helper)
    {
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(path(QStringLiteral("blocked")))) {
            // waitForFinished(5) both spaces out the polling and notices a helper that has exited,
            // for example with code 5. Without it the loop would spin until the 10 s limit.
            if (helper.state() == QProcess::NotRunning || helper.waitForFinished(5) || timer.elapsed() > 10000)
                return false;
        }
        return true;
    }

    void startHolder(QProcess &holder, const QString &name)
    {
        // The lock folder goes last, at index 6, where helperMain reads it.
        startHelper(holder, {QStringLiteral("--hold"), name, path(QStringLiteral("ready")), path(QStringLiteral("release")),
                             path(QStringLiteral("released")), m_dir.path()});
        // Returns only once the holder owns the lock, so the helper started next finds it taken.
        QVERIFY(waitForFile(path(QStringLiteral("ready"))));
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The folder is emptied before each test, so signal files left by an earlier test cannot
        // satisfy a wait.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void waiterRunsWhenHolderReleases()
    {
        // The name contains '/', which the lock file name replaces with '_' (see lockFileNames).
        const QString name = QStringLiteral("prueba/espera");
        QProcess holder;
        startHolder(holder, name);
        QProcess waiter;
        startHelper(waiter, {QStringLiteral("--take"), name, path(QStringLiteral("taken")), path(QStringLiteral("blocked")),
                             path(QStringLiteral("released")), m_dir.path()});
        QVERIFY(waitUntilBlocked(waiter));
        // The waiter has seen the lock held and must not have taken it yet.
        QVERIFY(!QFile::exists(path(QStringLiteral("taken"))));
        // Releasing makes the holder write "released" and then exit. Exit code 0 from the waiter
        // proves it got the lock only after that.
        QVERIFY(touch(path(QStringLiteral("release"))));
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(waiter.waitForFinished(10000));
        QCOMPARE(waiter.exitCode(), 0);
        QVERIFY(QFile::exists(path(QStringLiteral("taken"))));
    }

    void killedHolderReleases()
    {
        const QString name = QStringLiteral("prueba/muerte");
        QProcess holder;
        startHolder(holder, name);
        QProcess waiter;
        startHelper(waiter, {QStringLiteral("--take"), name, path(QStringLiteral("taken")), path(QStringLiteral("blocked")),
                             QString(), m_dir.path()});
        QVERIFY(waitUntilBlocked(waiter));
        QVERIFY(!QFile::exists(path(QStringLiteral("taken"))));
        // Nothing releases the lock explicitly here: the waiter only gets through if the holder's
        // death frees the lock.
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(waiter.waitForFinished(10000));
        QCOMPARE(waiter.exitCode(), 0);
        QVERIFY(QFile::exists(path(QStringLiteral("taken"))));
    }

    void flushWaitsForTheFileLock()
    {
        const QString settings = path(QStringLiteral("ProgramData.xml"));
        QProcess holder;
        startHolder(holder, TvlrAppXMLFileStorage::StorageLockName(settings));
        QProcess flusher;
        startHelper(flusher, {QStringLiteral("--flush"), settings, path(QStringLiteral("blocked")),
                              path(QStringLiteral("released"))});
        QVERIFY(waitUntilBlocked(flusher));
        // While the flusher is blocked, the settings file must not have been written yet.
        QVERIFY(!QFile::exists(settings));
        QVERIFY(touch(path(QStringLiteral("release"))));
        QVERIFY(flusher.waitForFinished(10000));
        QCOMPARE(flusher.exitCode(), 0);
        TvlrAppXMLFileStorage reader;
        reader.SetFileName(settings);
        // A fresh storage in this process reads back the value that the other process flushed.
        QCOMPARE(reader.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("hijo"));
        QVERIFY(holder.waitForFinished(10000));
    }

    void lockFileNames()
    {
        const QString folder = m_dir.path();
        const QString lockName = TvlrAppXMLFileStorage::StorageLockName(QStringLiteral("/tmp/Ā😀.xml"));
        // The lock name for a path contains '/', which cannot appear in a file name as it is.
        QVERIFY(lockName.contains(QLatin1Char('/')));
        const QString file = NamedLock::lockFilePath(lockName, folder);
        // The lock file is the folder, a slash, the name with each '/' replaced by '_', then
        // ".lock".
        QCOMPARE(file, folder + QLatin1Char('/') + QString(lockName).replace(QLatin1Char('/'), QLatin1Char('_')) + QStringLiteral(".lock"));
        const QString settings = path(QStringLiteral("ProgramData.xml"));
        // LockFileName must give the same file as the two-step path, so the tests and the storage
        // lock the same file.
        QCOMPARE(TvlrAppXMLFileStorage::LockFileName(settings),
                 NamedLock::lockFilePath(TvlrAppXMLFileStorage::StorageLockName(settings), folder));

        // Too long for one file name: a stable digest, different for different names.
        const QString longFile = QStringLiteral("/srv/") + QString(300, QLatin1Char('x')) + QStringLiteral(".xml");
        const QString longName = TvlrAppXMLFileStorage::StorageLockName(longFile);
        const QString digestFile = NamedLock::lockFilePath(longName, folder);
        // A 64-character digest followed by ".lock" (5 characters) gives 69 characters.
        QCOMPARE(QFileInfo(digestFile).fileName().size(), 64 + 5);
        QCOMPARE(NamedLock::lockFilePath(longName, folder), digestFile);
        QVERIFY(NamedLock::lockFilePath(TvlrAppXMLFileStorage::StorageLockName(longFile + QLatin1Char('y')), folder) != digestFile);
        NamedLock lock(longName, folder);
        // Acquiring by the digest name works and creates that file.
        QCOMPARE(lock.acquire(), NamedLock::Result::Acquired);
        QVERIFY(QFile::exists(digestFile));
    }

    void lockThatCannotBeCreated()
    {
        const QString settings = path(QStringLiteral("ProgramData.xml"));
        const QString lockFile = TvlrAppXMLFileStorage::LockFileName(settings);
        QFile::remove(lockFile);
        // Creating the lock file will then fail, because a directory already has its path.
        QVERIFY(QDir().mkpath(lockFile));   // a folder where the lock file should be
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings);   // missing file: no lock needed
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("1"));
        try {
            storage.Flush();
            QFAIL("the flush should have failed");
        } catch (const EVlrError &error) {
            // The message carries the system error text and number, here EISDIR (21), followed by
            // the storage's own line.
            QCOMPARE(error.message(), QStringLiteral("Win32 error: Is a directory (21)\r\nFailed to create mutex"));
        }
        // A flush that fails to take the lock must not write the settings file.
        QVERIFY(!QFile::exists(settings));
        QVERIFY(QDir(lockFile).removeRecursively());
    }

    void ansiCodePage_data()
    {
        // Each row pairs a text with the bytes AnsiCodePage::fromUnicode must produce for it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("abc/\\:") << QByteArray("abc/\\:");
        QTest::newRow("latin-1") << QStringLiteral("ñáÿ") + QChar(0xA0) << QByteArray("\xF1\xE1\xFF\xA0");
        QTest::newRow("euro and quotes") << QStringLiteral("€Œ‘’“”…") << QByteArray("\x80\x8C\x91\x92\x93\x94\x85");
        QTest::newRow("the rest of 0x80-0x9F") << QStringLiteral("‚ƒ„†‡ˆ‰Š‹Ž•–—˜™š›œžŸ")
                                               << QByteArray("\x82\x83\x84\x86\x87\x88\x89\x8A\x8B\x8E\x95\x96"
                                                             "\x97\x98\x99\x9A\x9B\x9C\x9E\x9F");
        QTest::newRow("undefined bytes") << QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D)
                                         << QByteArray("\x81\x8D\x8F\x90\x9D");
        // The rows below expect one '?' for each character that has no byte of its own. A
        // surrogate pair counts as one character.
        QTest::newRow("other C1 controls") << QString(QChar(0x80)) + QChar(0x9F) << QByteArray("??");
        QTest::newRow("outside") << QStringLiteral("Āж") << QByteArray("??");
        QTest::newRow("pair is one character") << QStringLiteral("a😀b") << QByteArray("a?b");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    }

    void ansiCodePage()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(AnsiCodePage::fromUnicode(text), bytes);
    }

    void permissionBitsDecideReadOnly()
    {
        // The platform's shared FileSystem instance, used directly rather than through a storage.
        FileSystem &fs = FileSystem::system();
        const QString file = path(QStringLiteral("f.xml"));
        QVERIFY(!fs.isReadOnly(file));   // missing
        QVERIFY(fs.replaceFile(file, "x", FileSystem::Durability::Synced));
        // A synced replace must leave no ".tmp" file next to the target.
        QVERIFY(!QFile::exists(file + QStringLiteral(".tmp")));
        QVERIFY(!fs.isReadOnly(file));
        // Clearing the write bits alone must make isReadOnly report true.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
        QVERIFY(fs.isReadOnly(file));
        // Write permission is restored once the check is done.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Options that start with "--" select a helper mode. Anything else, including QTest's
    // single-dash options, runs the test class.
    if (args.size() > 1 && args.at(1).startsWith(QLatin1String("--")))
        return helperMain(args);
    TestXmlStoreLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xmlstore_lock.moc"

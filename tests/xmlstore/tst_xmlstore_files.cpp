// The settings file on disk: flushing with backup and history, recovery, damaged files, read-only
// files and hostile input.
#include "../support/FileSizeLimit.h"
#include "FileSystem.h"
#include "VlrError.h"
#include "XmlStorageVlr.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The byte-order mark every flushed file starts with; a file holding only this mark is what a load
// leaves when nothing could be kept.
const QByteArray kBom("\xEF\xBB\xBF");

// Gives the text "<missing>" for a file that cannot be opened, so a missing file never equals real
// content; recoveryTakesNewestCompleteHistory_data uses the same text as a row value meaning no
// second history.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// True only when the file opened and every byte was written.
bool writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

// The exact bytes a flush writes for a tree holding the one value \K\V: byte-order mark,
// declaration, two-space indents and CR LF line ends; settingsWith("x") is what
// missingFileCreatesNothingUntilFlush expects.
QByteArray settingsWith(const QByteArray &value)
{
    return kBom + "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<ProgramData>\r\n  <K>\r\n    <V>"
        + value + "</V>\r\n  </K>\r\n</ProgramData>\r\n";
}

// The machine's file system with chosen operations made to fail.
class FailingFileSystem : public FileSystem
{
public:
    // Asked before each failable operation, with its name and paths; returning true makes that
    // call return false without touching the disk, and an unset function fails nothing.
    std::function<bool(const QString &op, const QString &from, const QString &to)> fails;

    // These queries, and syncFolder below, always pass straight through and never fail.
    bool exists(const QString &path) const override { return real().exists(path); }
    bool isReadOnly(const QString &path) const override { return real().isReadOnly(path); }
    bool modifiedAfter(const QString &path, const QDateTime &moment) const override { return real().modifiedAfter(path, moment); }
    bool createFolders(const QString &folder) override { return !fail("createFolders", folder) && real().createFolders(folder); }
    bool untrustedLink(const QString &path) const override { return real().untrustedLink(path); }
    bool readFile(const QString &path, QByteArray &content, qsizetype limit) override
    {
        return !fail("readFile", path) && real().readFile(path, content, limit);
    }
    bool writeFile(const QString &path, const QByteArray &content, Durability durability,
                   const QString &attributesFrom) override
    {
        return !fail("writeFile", path) && real().writeFile(path, content, durability, attributesFrom);
    }
    bool replaceFile(const QString &path, const QByteArray &content, Durability durability) override
    {
        return !fail("replaceFile", path) && real().replaceFile(path, content, durability);
    }
    bool copyFile(const QString &from, const QString &to) override { return !fail("copyFile", from, to) && real().copyFile(from, to); }
    bool rename(const QString &from, const QString &to) override { return !fail("rename", from, to) && real().rename(from, to); }
    bool remove(const QString &path) override { return !fail("remove", path) && real().remove(path); }
    bool syncFolder(const QString &folder) override { return real().syncFolder(folder); }
    // A fixed message, whatever failed.
    QString lastError() const override { return QStringLiteral("fallo simulado"); }

private:
    static FileSystem &real() { return FileSystem::system(); }
    // The second path is empty for operations on one file; only copyFile and rename pass one.
    bool fail(const char *op, const QString &from, const QString &to = QString()) const
    {
        return fails && fails(QString::fromLatin1(op), from, to);
    }
};

} // namespace

class TestXmlStoreFiles : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole test object; init empties it before each test, so tests share
    // its path but not its contents.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString settings() const { return path(QStringLiteral("ProgramData.xml")); }
    QString history1() const { return path(QStringLiteral("ProgramData.~001~")); }
    QString history2() const { return path(QStringLiteral("ProgramData.~002~")); }

    // What stands in the folder besides the lock file every writer shares.
    QStringList folderEntries() const
    {
        // Hidden and system entries and folders are listed too, so a leftover temporary file or
        // subfolder shows up; sorting by name lets tests compare against fixed lists.
        QStringList entries = QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        // The lock file stays between flushes and is the same for every writer, so it is left out
        // of every comparison.
        entries.removeIf([](const QString &name) { return name.endsWith(QLatin1String(".lock")); });
        return entries;
    }

    // Loads `content` with no history beside it and checks the safe-rule invariant: a file that
    // could not be read is never replaced by what was read from it, and the load replaces it only
    // once its bytes are kept aside (or hold nothing but blanks and NULs).
    void loadHostile(const QByteArray &content)
    {
        // Both are removed so the checks below see only what this load made.
        QFile::remove(history1());
        QFile::remove(path(QStringLiteral("ProgramData.~bad~")));
        QVERIFY(writeAll(settings(), content));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        const QByteArray afterLoad = readAll(settings());
        // A changed file is allowed only when the old bytes sit in the .~bad~ copy, or when they
        // held nothing but blanks and NULs.
        if (afterLoad != content) {
            const bool blank = std::all_of(content.begin(), content.end(), [](char c) {
                return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
            });
            QVERIFY2(blank || readAll(path(QStringLiteral("ProgramData.~bad~"))) == content,
                     "replaced at load without a copy of what it held");
        }
        // A new key gives the flush something to save.
        storage.WriteString(QStringLiteral("\\Nuevo\\V"), QStringLiteral("1"));
        storage.Flush();
        // A damaged load must refuse the flush and leave the file as the load left it; otherwise a
        // new reader must find the file whole, with the value written.
        if (storage.FileDamaged()) {
            QVERIFY(storage.LastFlushFailed());
            QCOMPARE(readAll(settings()), afterLoad);
        } else {
            QVERIFY(!storage.LastFlushFailed());
            TvlrAppXMLFileStorage reader;
            reader.SetFileName(settings());
            QVERIFY(!reader.FileDamaged());
            QCOMPARE(reader.ReadString(QStringLiteral("\\Nuevo\\V"), QString()), QStringLiteral("1"));
        }
    }

private slots:
    // Runs before each test, and oversizedFile also calls it between its two passes.
    void init()
    {
        QVERIFY(m_dir.isValid());
        for (const QString &entry : folderEntries()) {
            // Write permission is restored first so files and folders a test made read-only can be
            // removed.
            const QString full = path(entry);
            ::chmod(QFile::encodeName(full).constData(), 0755);
            if (QFileInfo(full).isDir())
                QDir(full).removeRecursively();
            else
                QFile::remove(full);
        }
    }

    // The load creates nothing, not even the nested folders; only a flush makes them and the file.
    void missingFileCreatesNothingUntilFlush()
    {
        const QString nested = m_dir.filePath(QStringLiteral("a/b/Velora/ProgramData.xml"));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(nested);
        QVERIFY(storage.Loaded());
        QVERIFY(!storage.FileExists());
        QVERIFY(storage.Root().children.empty());
        // folderEntries lists folders too, so this also shows that "a" was not made.
        QVERIFY(folderEntries().isEmpty());
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("x"));
        storage.Flush();
        QVERIFY(!storage.LastFlushFailed());
        QVERIFY(storage.FileExists());
        QCOMPARE(readAll(nested), settingsWith("x"));
    }

    // The first history copy always equals the file just written, and each flush moves the
    // previous copy to the second slot.
    void historyAfterFlushes()
    {
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("1"));
        storage.Flush();
        QCOMPARE(folderEntries(), (QStringList{QStringLiteral("ProgramData.xml"), QStringLiteral("ProgramData.~001~")}));
        QCOMPARE(readAll(history1()), readAll(settings()));

        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("2"));
        storage.Flush();
        QCOMPARE(folderEntries(), (QStringList{QStringLiteral("ProgramData.xml"), QStringLiteral("ProgramData.~001~"),
                                               QStringLiteral("ProgramData.~002~")}));
        QCOMPARE(readAll(settings()), settingsWith("2"));
        QCOMPARE(readAll(history1()), settingsWith("2"));
        QCOMPARE(readAll(history2()), settingsWith("1"));

        // One flush per closed key: the second history holds the next-to-last flush.
        for (const char *value : {"3", "4", "5"}) {
            storage.WriteString(QStringLiteral("\\K\\V"), QString::fromLatin1(value));
            storage.Flush();
        }
        QCOMPARE(readAll(settings()), settingsWith("5"));
        QCOMPARE(readAll(history1()), settingsWith("5"));
        QCOMPARE(readAll(history2()), settingsWith("4"));
        // Exactly the file and two history copies remain after five flushes.
        QCOMPARE(folderEntries().size(), 3);   // no .tmp, no .~xml
    }

    // A first history copy dated after the present moment is left alone: it is neither overwritten
    // nor moved to the second slot.
    void historyInTheFutureIsLeftAlone()
    {
        QVERIFY(writeAll(history1(), "future"));
        const QDateTime later = QDateTime::currentDateTimeUtc().addDays(1);
        QFile h1(history1());
        QVERIFY(h1.open(QIODevice::ReadWrite));
        QVERIFY(h1.setFileTime(later, QFileDevice::FileModificationTime));
        h1.close();
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("1"));
        storage.Flush();
        QCOMPARE(readAll(history1()), QByteArray("future"));
        QVERIFY(!QFile::exists(history2()));
    }

    // With sixty-four NUL bytes and a readable first history, the load records the parse error but
    // takes the history's tree, so the file is not reported damaged.
    void zeroBytesRecoverFromHistory()
    {
        QVERIFY(writeAll(history1(), "<ProgramData>\n  <K>\n    <V>historia</V>\n  </K>\n</ProgramData>"));
        QVERIFY(writeAll(settings(), QByteArray(64, '\0')));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        QVERIFY(!storage.FileDamaged());
        QCOMPARE(storage.LoadError(), QStringLiteral("Invalid Document: Unexpected text in file prolog at position 0"));
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("historia"));
        // The recovered file is rewritten in flushed form, with the mark and CR LF, though the
        // history used LF only.
        QCOMPARE(readAll(settings()), kBom + "<ProgramData>\r\n  <K>\r\n    <V>historia</V>\r\n  </K>\r\n</ProgramData>\r\n");
        QVERIFY(!QFile::exists(path(QStringLiteral("ProgramData.~bad~"))));   // nothing worth keeping
    }

    // What a save cut short by another writer leaves: nothing, or blanks. The history holds the list.
    void blankFileRecoversFromHistory_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("byte-order mark only") << kBom;
        QTest::newRow("blanks") << QByteArray(" \r\n\t ");
    }

    // Each blank row is recovered from the first history and rewritten in flushed form.
    void blankFileRecoversFromHistory()
    {
        QFETCH(QByteArray, content);
        QVERIFY(writeAll(history1(), "<ProgramData>\n  <K>\n    <V>historia</V>\n  </K>\n</ProgramData>"));
        QVERIFY(writeAll(settings(), content));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        QVERIFY(!storage.FileDamaged());
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("historia"));
        QCOMPARE(readAll(settings()), kBom + "<ProgramData>\r\n  <K>\r\n    <V>historia</V>\r\n  </K>\r\n</ProgramData>\r\n");
    }

    // No settings file is that large: it is put aside unread, never written over, and the list
    // comes from history when there is one.
    void oversizedFile()
    {
        for (const bool withHistory : {true, false}) {
            // Each pass starts from an empty folder.
            init();
            if (withHistory)
                QVERIFY(writeAll(history1(), "<ProgramData>\n  <K>\n    <V>historia</V>\n  </K>\n</ProgramData>"));
            {
                QFile huge(settings());
                QVERIFY(huge.open(QIODevice::WriteOnly));
                QVERIFY(huge.write("<ProgramData>") > 0);
                // One byte past 16 MiB, with a readable start, so only its size makes it refused.
                QVERIFY(huge.resize(16 * 1024 * 1024 + 1));
            }
            TvlrAppXMLFileStorage storage;
            storage.SetFileName(settings());
            storage.WriteString(QStringLiteral("\\K\\W"), QStringLiteral("nuevo"));
            storage.Flush();
            // With history, the large file is moved aside whole as .~bad~; without history, it
            // stays in place unchanged.
            const QString huge = withHistory ? path(QStringLiteral("ProgramData.~bad~")) : settings();
            QCOMPARE(QFileInfo(huge).size(), 16 * 1024 * 1024 + 1);
            if (withHistory) {
                QVERIFY(!storage.LastFlushFailed());
                QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("historia"));
                // With history, the flush writes the recovered tree plus the new value.
                QVERIFY(readAll(settings()).contains("<W>nuevo</W>"));
            } else {
                QVERIFY(storage.FileDamaged());
                QVERIFY(storage.LastFlushFailed());
                // Without history, the tree cannot be flushed over the large file, and the reason
                // is reported.
                QCOMPARE(storage.WriteFailureReason(), QStringLiteral("Archivo demasiado grande"));
            }
        }
    }

    // A save never writes a file the next load would refuse to read.
    void saveLargerThanALoadReadsIsRefused()
    {
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("antes"));
        storage.Flush();
        const QByteArray before = readAll(settings());
        // Seventeen million characters make the file this flush would write larger than a load
        // accepts.
        storage.WriteString(QStringLiteral("\\K\\Grande"), QString(17 * 1024 * 1024, QLatin1Char('x')));
        storage.Flush();
        QVERIFY(storage.LastFlushFailed());
        QCOMPARE(storage.WriteFailureReason(), QStringLiteral("Archivo demasiado grande"));
        // The refused save leaves the earlier file as it was.
        QCOMPARE(readAll(settings()), before);
    }

    // With no history, a file of NULs is cut down at load to the byte-order mark alone; it is not
    // damaged and takes the next flush normally.
    void zeroBytesWithoutHistoryBecomeEmpty()
    {
        QVERIFY(writeAll(settings(), QByteArray(64, '\0')));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        QVERIFY(!storage.FileDamaged());
        QVERIFY(storage.Root().children.empty());
        QCOMPARE(readAll(settings()), kBom);
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("x"));
        storage.Flush();
        QVERIFY(!storage.LastFlushFailed());
        QCOMPARE(readAll(settings()), settingsWith("x"));
    }

    // Text before the root with no history: its bytes are copied to .~bad~, and the file is
    // replaced by the byte-order mark alone.
    void damagedPrologTextIsKeptAside()
    {
        QVERIFY(writeAll(settings(), "hola <ProgramData/>"));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        QCOMPARE(readAll(path(QStringLiteral("ProgramData.~bad~"))), QByteArray("hola <ProgramData/>"));
        QCOMPARE(readAll(settings()), kBom);
    }

    void damagedBody_data()
    {
        // Each row breaks the good file in one way after its prolog, so part of it can still be
        // read.
        QTest::addColumn<QByteArray>("content");
        const QByteArray good = settingsWith("uno");
        // Cut just before "</K>", so the value itself was already read.
        QTest::newRow("cut off") << good.left(good.indexOf("</K>"));
        QTest::newRow("mismatched end tag") << QByteArray(good).replace("</K>", "</X>");
        QTest::newRow("garbage after the root") << good + "basura";
        QTest::newRow("second root") << good + "<Otro/>";
        QTest::newRow("invalid UTF-8") << QByteArray(good).replace("uno", "u\xC3\x28o");
        QTest::newRow("overlong UTF-8") << QByteArray(good).replace("uno", "u\xC0\xAFo");
        QTest::newRow("unterminated comment") << QByteArray(good).replace("<K>", "<K><!-- ");
        QTest::newRow("unterminated attribute") << QByteArray(good).replace("<K>", "<K a=\"1>");
    }

    // The chosen rule: a body that cannot be read to its end is recovered from a history that reads
    // completely; otherwise the readable part is shown and the file is never flushed over.
    void damagedBody()
    {
        QFETCH(QByteArray, content);

        // Without history: partial tree, file untouched by flushes.
        QVERIFY(writeAll(settings(), content));
        {
            TvlrAppXMLFileStorage storage;
            storage.SetFileName(settings());
            QVERIFY(storage.FileDamaged());
            storage.WriteString(QStringLiteral("\\K\\Otro"), QStringLiteral("2"));
            storage.Flush();
            QVERIFY(storage.LastFlushFailed());
            QCOMPARE(readAll(settings()), content);
            // The refused flush also made no history copy.
            QVERIFY(!QFile::exists(history1()));
        }

        // With damaged history: the same.
        QVERIFY(writeAll(history1(), content));
        {
            TvlrAppXMLFileStorage storage;
            storage.SetFileName(settings());
            QVERIFY(storage.FileDamaged());
            // A flush with nothing written is refused the same way.
            storage.Flush();
            QCOMPARE(readAll(settings()), content);
            // Nothing was recovered, so nothing was put aside.
            QVERIFY(!QFile::exists(path(QStringLiteral("ProgramData.~bad~"))));
        }

        // With readable history: recovered, the damaged bytes kept aside.
        QVERIFY(writeAll(history1(), settingsWith("historia")));
        {
            TvlrAppXMLFileStorage storage;
            storage.SetFileName(settings());
            QVERIFY(!storage.FileDamaged());
            QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("historia"));
            QCOMPARE(readAll(settings()), settingsWith("historia"));
            // Recovery keeps the damaged bytes in .~bad~ before rewriting the file from history.
            QCOMPARE(readAll(path(QStringLiteral("ProgramData.~bad~"))), content);
            storage.Flush();
            QVERIFY(!storage.LastFlushFailed());
        }
    }

    void damagedFileStaysWhenItCannotBeKeptAside_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QString>("shown");
        const QByteArray good = settingsWith("uno");
        QTest::newRow("body cut off") << good.left(good.indexOf("</K>")) << QStringLiteral("uno");
        QTest::newRow("text before the root") << "basura " + good.mid(kBom.size()) << QStringLiteral("historia");
    }

    void damagedFileStaysWhenItCannotBeKeptAside()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(QString, shown);
        QVERIFY(writeAll(settings(), damaged));
        QVERIFY(writeAll(history1(), settingsWith("historia")));
        FailingFileSystem fs;
        // Only copies to .~bad~ fail, so the damaged bytes cannot be kept aside and the file must
        // not be replaced.
        fs.fails = [](const QString &op, const QString &, const QString &to) {
            return op == QLatin1String("copyFile") && to.endsWith(QLatin1String(".~bad~"));
        };
        TvlrAppXMLFileStorage storage;
        storage.SetFileSystem(&fs);
        storage.SetFileName(settings());
        QVERIFY(storage.FileDamaged());
        QCOMPARE(readAll(settings()), damaged);
        // A body cut off shows what was read from the file; text before the root shows the
        // history's value, yet the file is still not rewritten.
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), shown);
        storage.Flush();
        QVERIFY(storage.LastFlushFailed());
        QCOMPARE(readAll(settings()), damaged);
    }

    void partialTreeKeepsWhatWasRead()
    {
        const QByteArray good = settingsWith("uno");
        QVERIFY(writeAll(settings(), good.left(good.indexOf("</K>"))));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        QVERIFY(storage.FileDamaged());
        // The error position is the offset where the file was cut, which is the first byte that
        // could not be read.
        QCOMPARE(storage.LoadError(), QStringLiteral("Invalid Document: Unreadable content at position %1").arg(good.indexOf("</K>")));
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("uno"));
    }

    void readOnlyFlag()
    {
        QVERIFY(writeAll(settings(), settingsWith("1")));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        // ReadOnly is a flag set by the caller: writes and deletes below are dropped, and the
        // flush does nothing and does not fail.
        storage.SetReadOnly(true);
        QVERIFY(storage.ReadOnly());
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("2"));
        storage.DeleteSubTree(QStringLiteral("\\K"));
        storage.DeleteValue(QStringLiteral("\\K\\V"));
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("1"));
        storage.Flush();
        QVERIFY(!storage.LastFlushFailed());
        QCOMPARE(readAll(settings()), settingsWith("1"));
        // No history copy appears either, since nothing was written.
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("ProgramData.xml")});
    }

    void readOnlyFileAttribute()
    {
        QVERIFY(writeAll(settings(), settingsWith("1")));
        // The file is read-only on disk only.
        QVERIFY(::chmod(QFile::encodeName(settings()).constData(), 0444) == 0);
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        // The file's own permission is reported apart from the ReadOnly flag, which stays false.
        QVERIFY(storage.PhysicalReadOnly());
        QVERIFY(!storage.ReadOnly());
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("2"));
        // The write is dropped for a file marked read-only on disk, and the flush is not counted
        // as failed.
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("1"));
        storage.Flush();
        QVERIFY(!storage.LastFlushFailed());
        QCOMPARE(readAll(settings()), settingsWith("1"));
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("ProgramData.xml")});
    }

    void emptyFileNameWritesNothing()
    {
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("1"));
        // An empty name drops the tree loaded for the previous name, the unflushed write included.
        storage.SetFileName(QString());
        QVERIFY(storage.Root().children.empty());
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("1"));
        storage.Flush();
        QVERIFY(!storage.LastFlushFailed());
        // With no file name, writes go nowhere and the flush reports no failure.
        QVERIFY(folderEntries().isEmpty());
    }

    void changingFileNameDiscardsUnflushedChanges()
    {
        QVERIFY(writeAll(settings(), settingsWith("disco")));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("memoria"));
        storage.SetFileName(settings());   // same name: nothing happens
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("memoria"));
        // Switching to another name and back reloads from disk, so the unflushed "memoria" is
        // gone.
        storage.SetFileName(path(QStringLiteral("Otro.xml")));
        storage.SetFileName(settings());
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("disco"));
    }

    void flushErrorsAreAbsorbedButRecorded()
    {
        // A plain file stands where a folder of the settings path must go, so creating folders
        // fails.
        QVERIFY(writeAll(path(QStringLiteral("archivo")), "no es una carpeta"));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(path(QStringLiteral("archivo/Velora/ProgramData.xml")));
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("1"));
        storage.Flush();   // no exception
        QVERIFY(storage.LastFlushFailed());

        storage.SetFileName(settings());
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("1"));
        storage.Flush();
        // A successful flush clears the flag left by the failed one.
        QVERIFY(!storage.LastFlushFailed());
    }

    // Three saves: the file and the first history hold "3", the second history "2".
    void threeSaves()
    {
        // Runs as a test on its own, since it sits among the slots; two other tests call it to
        // leave the file and first history at "3" and the second history at "2".
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        for (const char *value : {"1", "2", "3"}) {
            storage.WriteString(QStringLiteral("\\K\\V"), QString::fromLatin1(value));
            storage.Flush();
            QVERIFY(!storage.LastFlushFailed());
        }
    }

    // A real write failure (the process may not write files beyond a size, as on a full disk):
    // the flush fails, and the file and both history copies keep what they had.
    void failedFlushLeavesFileAndHistory()
    {
        threeSaves();
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        // Twenty thousand characters make the file larger than the 4096-byte limit below.
        storage.WriteString(QStringLiteral("\\K\\V"), QString(20000, QLatin1Char('x')));

        {
            // The limit holds only for the flush inside the braces.
            const TestFileSizeLimit limit(4096);
            QVERIFY(limit.active());
            storage.Flush();
        }

        QVERIFY(storage.LastFlushFailed());
        QCOMPARE(readAll(settings()), settingsWith("3"));
        QCOMPARE(readAll(history1()), settingsWith("3"));
        QCOMPARE(readAll(history2()), settingsWith("2"));
        QCOMPARE(folderEntries().size(), 3);   // no temporary file left behind
    }

    // A failed save leaves the tree's notes on what was written describing bytes that never
    // reached the disk: the next save must not copy from what is there by them.
    void saveAfterAFailedSaveIsWhole()
    {
        bool failing = false;
        FailingFileSystem fs;
        // Only replaceFile fails, and only while failing is set.
        fs.fails = [&failing](const QString &op, const QString &, const QString &) {
            return failing && op == QLatin1String("replaceFile");
        };
        TvlrAppXMLFileStorage storage;
        storage.SetFileSystem(&fs);
        storage.SetFileName(settings());
        for (const char *key : {"A", "B", "C"})
            storage.WriteString(QStringLiteral("\\K\\%1\\V").arg(QLatin1String(key)), QStringLiteral("1"));
        storage.Flush();
        QVERIFY(!storage.LastFlushFailed());

        // The value grows, so every element after it moves in the file that did not get written.
        storage.WriteString(QStringLiteral("\\K\\A\\V"), QStringLiteral("much longer than one"));
        failing = true;
        storage.Flush();
        QVERIFY(storage.LastFlushFailed());
        failing = false;
        // B changes after the failed save, while C keeps what the first save wrote.
        storage.WriteString(QStringLiteral("\\K\\B\\V"), QStringLiteral("2"));
        storage.Flush();
        QVERIFY(!storage.LastFlushFailed());

        // The same three values are written from scratch; the save after the failure must give the
        // same bytes.
        TvlrAppXMLFileStorage fresh;
        fresh.SetFileName(path(QStringLiteral("fresh.xml")));
        fresh.WriteString(QStringLiteral("\\K\\A\\V"), QStringLiteral("much longer than one"));
        fresh.WriteString(QStringLiteral("\\K\\B\\V"), QStringLiteral("2"));
        fresh.WriteString(QStringLiteral("\\K\\C\\V"), QStringLiteral("1"));
        fresh.Flush();
        QCOMPARE(readAll(settings()), readAll(path(QStringLiteral("fresh.xml"))));
    }

    void failedHistoryCopyKeepsHistory()
    {
        threeSaves();
        FailingFileSystem fs;
        // Only the write of the temporary file for the first history fails.
        fs.fails = [](const QString &op, const QString &from, const QString &) {
            return op == QLatin1String("writeFile") && from.endsWith(QLatin1String(".~001~.tmp"));
        };
        TvlrAppXMLFileStorage storage;
        storage.SetFileSystem(&fs);
        storage.SetFileName(settings());
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("4"));
        storage.Flush();
        QVERIFY(!storage.LastFlushFailed());   // the settings file itself was written
        QCOMPARE(readAll(settings()), settingsWith("4"));
        // Both history copies keep the two saves that came before.
        QCOMPARE(readAll(history1()), settingsWith("3"));
        QCOMPARE(readAll(history2()), settingsWith("2"));
        QCOMPARE(folderEntries().size(), 3);
    }

    // Recovery takes the newest history copy that reads completely: never an empty or cut-short
    // one, and never nothing in place of a file that has readable content.
    void recoveryTakesNewestCompleteHistory_data()
    {
        QTest::addColumn<QByteArray>("main");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("damaged");
        const QByteArray one = settingsWith("uno");
        const QByteArray two = settingsWith("dos");
        // The first value's file without its last 20 bytes, so it reads only in part.
        const QByteArray cut = one.left(one.size() - 20);
        const QByteArray zeros(64, '\0');
        const QByteArray garbage("basura");
        // An empty first history is passed over in favour of the second.
        QTest::newRow("first history empty") << cut << QByteArray() << two << QStringLiteral("dos") << false;
        QTest::newRow("first history only a byte-order mark") << cut << kBom << two << QStringLiteral("dos") << false;
        QTest::newRow("first history cut short") << garbage << cut << two << QStringLiteral("dos") << false;
        // A complete first history wins over the second.
        QTest::newRow("first history complete") << garbage << one << two << QStringLiteral("uno") << false;
        // Neither history is complete, but the file reads in part: it is shown as read, marked
        // damaged and left alone.
        QTest::newRow("no complete history, readable file") << cut << QByteArray() << cut << QStringLiteral("uno") << true;
        // Nothing is readable anywhere, which gives an empty tree that is not damaged; "<missing>"
        // leaves the second history absent.
        QTest::newRow("no complete history, unreadable file") << zeros << kBom << QByteArray("<missing>") << QString() << false;
    }

    void recoveryTakesNewestCompleteHistory()
    {
        QFETCH(QByteArray, main);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, shown);
        QFETCH(bool, damaged);
        QVERIFY(writeAll(settings(), main));
        QVERIFY(writeAll(history1(), first));
        // The marker means the second history is not created.
        if (second != "<missing>")
            QVERIFY(writeAll(history2(), second));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        QCOMPARE(storage.FileDamaged(), damaged);
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), shown);
        if (damaged) {
            QCOMPARE(readAll(settings()), main);   // nothing replaced a file that could be read in part
        } else if (!shown.isEmpty()) {
            QCOMPARE(readAll(settings()), settingsWith(shown.toLatin1()));
            QCOMPARE(readAll(path(QStringLiteral("ProgramData.~bad~"))), main);
        }
        QCOMPARE(readAll(history1()), first);   // recovery never rewrites history
    }

    void symbolicLinkKeepsPointingAtItsTarget()
    {
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("real")));
        const QString target = path(QStringLiteral("real/Ajustes.xml"));
        QVERIFY(writeAll(target, settingsWith("antes")));
        QVERIFY(QFile::link(QStringLiteral("real/Ajustes.xml"), settings()));   // relative, as people make them
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("antes"));
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("despues"));
        storage.Flush();
        QVERIFY(!storage.LastFlushFailed());
        // The flush writes through the link to its target instead of replacing the link.
        QVERIFY(QFileInfo(settings()).isSymLink());
        QCOMPARE(readAll(target), settingsWith("despues"));
        // No temporary file is left beside the target.
        QVERIFY(!QFile::exists(target + QStringLiteral(".tmp")));
        // History copies sit beside the link's own path and are named after it.
        QCOMPARE(readAll(history1()), settingsWith("despues"));
    }

    void modeAndOwnerAreKept()
    {
        QVERIFY(writeAll(settings(), settingsWith("antes")));
        QVERIFY(::chmod(QFile::encodeName(settings()).constData(), 0664) == 0);
        const bool superuser = ::geteuid() == 0;
        if (superuser)   // a file another user and group own, as a shared settings file is
            QVERIFY(::chown(QFile::encodeName(settings()).constData(), 4321, 4322) == 0);
        // A mask of 077 would give a new file mode 0600; the flushed file must keep 0664 instead.
        const mode_t oldMask = ::umask(077);
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("despues"));
        storage.Flush();
        ::umask(oldMask);
        QVERIFY(!storage.LastFlushFailed());
        // The history copy made by this flush is checked the same way as the file.
        for (const QString &file : {settings(), history1()}) {
            struct stat st;
            QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0664));
            if (superuser) {
                QCOMPARE(st.st_uid, uid_t(4321));
                QCOMPARE(st.st_gid, gid_t(4322));
            }
        }
    }

    void newFileInASharedFolder_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("fileMode");
        // In a set-group-id folder with mask 022, the new file also gets group write.
        QTest::newRow("set-group-id folder") << 02775 << 022 << 0664;
        // A private mask is still honoured in such a folder.
        QTest::newRow("set-group-id folder, private mask") << 02775 << 077 << 0600;
        // In an ordinary folder, the mask alone decides.
        QTest::newRow("ordinary folder") << 0775 << 022 << 0644;
    }

    // A folder its group shares: the members after the first must be able to write the file.
    void newFileInASharedFolder()
    {
        QFETCH(int, folderMode);
        QFETCH(int, mask);
        QFETCH(int, fileMode);
        const QString folder = path(QStringLiteral("Velora"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const QString file = folder + QStringLiteral("/ProgramData.xml");
        const mode_t oldMask = ::umask(mode_t(mask));
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(file);
        storage.WriteString(QStringLiteral("\\K\\V"), QStringLiteral("x"));
        storage.Flush();
        ::umask(oldMask);
        QVERIFY(!storage.LastFlushFailed());
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(fileMode));
    }

    void recoveryWriteFailureReachesCaller()
    {
        // Eight NUL bytes, so loading this file means rewriting it, which the failing replaceFile
        // prevents.
        QVERIFY(writeAll(settings(), QByteArray(8, '\0')));
        QVERIFY(writeAll(path(QStringLiteral("Otro.xml")), settingsWith("otro")));
        FailingFileSystem fs;
        fs.fails = [](const QString &op, const QString &, const QString &) { return op == QLatin1String("replaceFile"); };
        TvlrAppXMLFileStorage storage;
        storage.SetFileSystem(&fs);
        // Otro.xml loads first so there is a tree that the failed switch must drop.
        storage.SetFileName(path(QStringLiteral("Otro.xml")));
        // The failed recovery write is thrown from SetFileName as EVlrError.
        QVERIFY_THROWS_EXCEPTION(EVlrError, storage.SetFileName(settings()));

        // The other file's tree belongs to no file now: it is neither shown nor flushed here.
        QVERIFY(storage.Root().children.empty());
        // The file stays damaged, the flush is refused, and the file keeps its NUL bytes.
        QVERIFY(storage.FileDamaged());
        storage.Flush();
        QVERIFY(storage.LastFlushFailed());
        QCOMPARE(readAll(settings()), QByteArray(8, '\0'));
    }

    void unreadableFileIsNeverOverwritten()
    {
        QVERIFY(writeAll(settings(), settingsWith("1")));
        FailingFileSystem fs;
        // Every read fails, so the load cannot tell what the file holds.
        fs.fails = [](const QString &op, const QString &, const QString &) { return op == QLatin1String("readFile"); };
        TvlrAppXMLFileStorage storage;
        storage.SetFileSystem(&fs);
        storage.SetFileName(settings());
        QVERIFY(storage.FileDamaged());
        storage.Flush();
        QVERIFY(storage.LastFlushFailed());
        // A file that could not be read is never written over, even though it holds valid
        // settings.
        QCOMPARE(readAll(settings()), settingsWith("1"));
    }

    void pipeInPlaceOfTheFile()
    {
        // A named pipe stands where the settings file should be.
        QVERIFY(::mkfifo(QFile::encodeName(settings()).constData(), 0644) == 0);
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(settings());   // returns: nothing to read from a pipe
        QVERIFY(storage.FileDamaged());
        storage.Flush();
        QVERIFY(storage.LastFlushFailed());
        // The flush did not replace the pipe with a regular file.
        QVERIFY(!QFileInfo(settings()).isFile());
    }

    // Each row goes through loadHostile, which checks the load and flush rules rather than a
    // particular tree.
    void hostileInput_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("bom only") << kBom;
        QTest::newRow("lone lt") << QByteArray("<");
        QTest::newRow("lt slash") << QByteArray("</");
        QTest::newRow("end tag first") << QByteArray("</ProgramData>");
        QTest::newRow("half bom") << QByteArray("\xEF\xBB");
        QTest::newRow("half declaration") << QByteArray("<?xml version=");
        QTest::newRow("doctype open") << QByteArray("<!DOCTYPE x [ <!ENTITY a 'b'>");
        QTest::newRow("bang") << QByteArray("<!x><ProgramData/>");
        // The length is given so the NUL stays in the array.
        QTest::newRow("nul in name") << QByteArray("<Pro\0gram/>", 11);
        // Character references, some of them naming NUL, surrogates or values past the largest
        // Unicode code point.
        QTest::newRow("references") << QByteArray("<P><V>&#0;&#x0;&#xFFFF;&#xD800;&#x10FFFF;&#x110000;&#4294967296;</V></P>");
        QByteArray huge("<ProgramData><V>");
        huge += QByteArray(8 * 1024 * 1024, 'a');
        huge += "</V></ProgramData>";
        // Eight MiB on one line, under the 16 MiB a load accepts.
        QTest::newRow("huge single line") << huge;
        QTest::newRow("huge unterminated") << QByteArray("<ProgramData><V>") + QByteArray(4 * 1024 * 1024, 'b');
        QByteArray deep;
        for (int i = 0; i < 100000; ++i)
            deep += "<a>";
        for (int i = 0; i < 100000; ++i)
            deep += "</a>";
        // Nesting far deeper than any settings file, closed properly.
        QTest::newRow("100000 levels") << deep;
        QByteArray deepOpen;
        for (int i = 0; i < 100000; ++i)
            deepOpen += "<a>";
        QTest::newRow("100000 levels never closed") << deepOpen;
        QByteArray deepLimit;
        for (int i = 0; i < 999; ++i)
            deepLimit += "<a>";
        deepLimit += "x";
        for (int i = 0; i < 999; ++i)
            deepLimit += "</a>";
        // 999 nested elements around one character of text.
        QTest::newRow("deepest readable") << deepLimit;
        // A fixed seed makes the noise rows the same on every run.
        QRandomGenerator random(20261211);
        for (int round = 0; round < 20; ++round) {
            // Between 1 and 4095 random bytes, since bounded excludes its upper bound.
            QByteArray noise(int(random.bounded(1, 4096)), Qt::Uninitialized);
            for (char &c : noise)
                c = char(random.bounded(256));
            // Odd rounds start with a root tag, so the reader gets past the prolog before the
            // noise.
            if (round % 2)
                noise.prepend("<ProgramData>");
            QTest::newRow(qPrintable(QStringLiteral("noise %1").arg(round))) << noise;
        }
    }

    void hostileInput()
    {
        QFETCH(QByteArray, content);
        loadHostile(content);
    }

    void everyTruncationAndByteFlip()
    {
        // An entity and a character reference, so some cuts fall inside them.
        const QByteArray good = settingsWith("A&amp;B &#xF1;");
        // Every prefix, from the empty one up to all but the last byte.
        for (qsizetype cut = 0; cut < good.size(); ++cut) {
            loadHostile(good.left(cut));
            // A failure inside loadHostile returns only from that helper, so it is caught here and
            // named with the cut that caused it.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
        QRandomGenerator random(7);
        for (int round = 0; round < 100; ++round) {
            QByteArray changed = good;
            // One byte is replaced by a random one, which may equal the byte it replaces.
            changed[random.bounded(int(good.size()))] = char(random.bounded(256));
            loadHostile(changed);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("round %1").arg(round)));
        }
    }
};

QTEST_GUILESS_MAIN(TestXmlStoreFiles)
#include "tst_xmlstore_files.moc"

/*
 * Exercises the launcher that runs a program with a Windows-style parameter string on POSIX.
 * initTestCase writes small shell scripts into a temporary bin folder and puts that folder first
 * on PATH, so each test can name them bare. Most scripts report by writing to the file named in
 * KORNEXA_OUT, which readWords and the tests read back afterwards. The splitting and quoting tests
 * check SplitWindowsCommandLine and QuoteWindowsArgument as pure functions. The launcher tests
 * then check that TvlrPosixProcessLauncher hands those same words to the program, returns its exit
 * code, honours wait and the working folder, reports kNotStarted, and that SetProcessLauncher
 * swaps the process-wide instance.
 */
#include "ProcessLauncher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestProcessLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void splitting_data();
    void splitting();

    void argumentsReceivedExactly_data();
    void argumentsReceivedExactly();
    void quotedWordArrivesWhole_data();
    void quotedWordArrivesWhole();
    void availability_data();
    void availability();
    void exitCodeReturned_data();
    void exitCodeReturned();
    void waitsForTheProgram();
    void doesNotWaitWhenNotAsked();
    void notStarted_data();
    void notStarted();
    void programByPath();
    void workingDirectory();
    void noTerminal();
    void processWideLauncher();

private:
    void writeScript(const QString &aName, const QByteArray &aBody, bool aExecutable = true);
    QStringList readWords() const;

    // Holds the scripts; its path is put in front of PATH for the whole run.
    QTemporaryDir FBin;
    // Holds the output file and the go files that kx-espera polls for.
    QTemporaryDir FWork;
    // PATH as found at start, put back by cleanupTestCase.
    QByteArray FOriginalPath;
    // Output file of every reporting script; tests remove it before a run so that a stale copy
    // cannot pass.
    QString FOut;
};

// Owner-only rights are enough here; leaving out ExeOwner gives a file that is found on PATH but
// cannot be run. A failing QVERIFY only leaves this helper, while the calling test is still marked
// failed.
void TestProcessLauncher::writeScript(const QString &aName, const QByteArray &aBody, bool aExecutable)
{
    QFile file(FBin.filePath(aName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + aBody + "\n");
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (aExecutable)
        permissions |= QFile::ExeOwner;
    QVERIFY(file.setPermissions(permissions));
}

// kx-eco ends every argument with a NUL, so splitting leaves one empty piece after the last word,
// which the loop drops: the arguments a, empty, b arrive as a NUL NUL b NUL, split into a, empty,
// b, empty, and come back as a, empty, b.
QStringList TestProcessLauncher::readWords() const
{
    QFile file(FOut);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no output>")};
    QStringList words;
    const QList<QByteArray> parts = file.readAll().split('\0');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        words.append(QString::fromUtf8(parts.at(i)));
    return words;
}

void TestProcessLauncher::initTestCase()
{
    QVERIFY(FBin.isValid());
    QVERIFY(FWork.isValid());
    FOut = FWork.filePath(QStringLiteral("salida"));
    FOriginalPath = qgetenv("PATH");
    // Putting the bin folder first makes the scripts win over any program of the same name further
    // on PATH; launched programs inherit both variables.
    qputenv("PATH", QFile::encodeName(FBin.path()) + ':' + FOriginalPath);
    qputenv("KORNEXA_OUT", QFile::encodeName(FOut));

    // printf writes each argument followed by a NUL, so blanks, quotes and empty arguments come
    // through byte for byte.
    writeScript(QStringLiteral("kx-eco"), R"(for a in "$@"; do printf '%s\0' "$a"; done > "$KORNEXA_OUT")");
    // Exits with its first argument, so each row chooses the code.
    writeScript(QStringLiteral("kx-salida"), R"(exit "$1")");
    // Ends itself with SIGTERM, signal 15, instead of exiting normally.
    writeScript(QStringLiteral("kx-senal"), R"(kill -TERM $$)");
    // Waits until the test lets it go, then leaves a mark.
    writeScript(QStringLiteral("kx-espera"),
                R"(while [ ! -e "$1" ]; do sleep 0.02; done; echo hecho > "$KORNEXA_OUT"; exit 4)");
    writeScript(QStringLiteral("kx-pwd"), R"(pwd > "$KORNEXA_OUT")");
    // Lists what descriptors 0, 1 and 2 point to; the redirection changes only descriptor 1, so
    // the first and third lines show what the launcher gave.
    writeScript(QStringLiteral("kx-fds"), R"(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 > "$KORNEXA_OUT")");
    // Written without the execute right, so it must neither count as available nor start.
    writeScript(QStringLiteral("kx-noejecutable"), "exit 0", false);
}

void TestProcessLauncher::cleanupTestCase()
{
    qputenv("PATH", FOriginalPath);
}

void TestProcessLauncher::splitting_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("only blanks") << " \t " << QStringList{};
    QTest::newRow("words") << "a b c" << QStringList{"a", "b", "c"};
    QTest::newRow("runs of blanks and tabs") << "  a\t\t b  " << QStringList{"a", "b"};
    // Quotes group blanks into one word and are themselves removed; a quote in the middle of a
    // word joins its parts.
    QTest::newRow("quoted word") << "\"a b\" c" << QStringList{"a b", "c"};
    QTest::newRow("quotes inside a word") << "a\"b c\"d" << QStringList{"ab cd"};
    QTest::newRow("empty quotes") << "a \"\" b" << QStringList{"a", "", "b"};
    QTest::newRow("escaped quote") << "\\\"a\\\"" << QStringList{"\"a\""};
    // Backslashes count only before a quote: an odd number, here three, gives half of them rounded
    // down plus a literal quote; an even number gives half and the quote opens or closes quoting.
    // Elsewhere backslashes stay as they are, as the row after next shows.
    QTest::newRow("three backslashes and a quote") << "a\\\\\\\"b" << QStringList{"a\\\"b"};
    QTest::newRow("two backslashes then quotes") << "a\\\\\"b c\"" << QStringList{"a\\b c"};
    QTest::newRow("backslashes without quote") << "a\\\\b c\\" << QStringList{"a\\\\b", "c\\"};
    QTest::newRow("quoted folder ending in backslash") << "\"C:\\Velora datos\\\\\" x"
                                                       << QStringList{"C:\\Velora datos\\", "x"};
    // Inside quotes a doubled quote gives one literal quote and ends the quoting, so the blank
    // after b splits the word.
    QTest::newRow("doubled quote inside quotes closes them") << "\"a\"\"b c\"" << QStringList{"a\"b", "c"};
    QTest::newRow("three quotes") << "\"\"\"" << QStringList{"\""};
    QTest::newRow("four quotes") << "\"\"\"\"" << QStringList{"\""};
    // After an opening quote each pair gives one literal quote and closes, and the next quote
    // opens again; six quotes therefore give two literal quotes.
    QTest::newRow("six quotes") << "\"\"\"\"\"\" x" << QStringList{"\"\"", "x"};
    // An unclosed quote runs to the end and keeps trailing blanks.
    QTest::newRow("unclosed quote") << "\"a b  " << QStringList{"a b  "};
    QTest::newRow("trailing quote") << "a\"" << QStringList{"a"};
    QTest::newRow("escaped quote then quote") << "\\\"\"a b\"" << QStringList{"\"a b"};
    QTest::newRow("non-ASCII") << "ñandú \"año nuevo\"" << QStringList{"ñandú", "año nuevo"};
    // An access-list command line: words split only at blanks, with colons, stars and slashes kept
    // inside them.
    QTest::newRow("access-list tool")
        << "C:\\ProgramData\\Velora\\ProgramData.xml /inheritance:r /remove:g *S-1-1-0 /remove:g *S-1-5-32-545 "
           "/grant:r *S-1-5-32-544:F /grant:r *S-1-5-32-545:RX"
        << QStringList{"C:\\ProgramData\\Velora\\ProgramData.xml", "/inheritance:r", "/remove:g", "*S-1-1-0",
                       "/remove:g", "*S-1-5-32-545", "/grant:r", "*S-1-5-32-544:F", "/grant:r", "*S-1-5-32-545:RX"};
    // Nothing quotes this path, so it splits at its blank; quotedWordArrivesWhole covers the
    // quoted form.
    QTest::newRow("help viewer, unquoted path with space")
        << "-mapid 151 ms-its:/opt/Velora 2026/Velora.chm"
        << QStringList{"-mapid", "151", "ms-its:/opt/Velora", "2026/Velora.chm"};
}

void TestProcessLauncher::splitting()
{
    QFETCH(QString, parameters);
    QFETCH(QStringList, words);
    QCOMPARE(SplitWindowsCommandLine(parameters), words);
}

void TestProcessLauncher::argumentsReceivedExactly_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("none") << "" << QStringList{};
    QTest::newRow("plain") << "uno dos" << QStringList{"uno", "dos"};
    // Dollar signs, backticks, semicolons and stars arrive literally, and single quotes are
    // ordinary characters, so nothing between the parameters and the program expands them.
    QTest::newRow("quoted with shell characters") << "\"$HOME `x` ; *\" 'a'"
                                                  << QStringList{"$HOME `x` ; *", "'a'"};
    QTest::newRow("empty word and quote") << "\"\" \\\"" << QStringList{"", "\""};
    QTest::newRow("backslashes and non-ASCII") << "C:\\Datos\\ \"año 2026\"" << QStringList{"C:\\Datos\\", "año 2026"};
}

void TestProcessLauncher::argumentsReceivedExactly()
{
    QFETCH(QString, parameters);
    QFETCH(QStringList, words);

    // Removed first, so output from an earlier row cannot satisfy this one.
    QFile::remove(FOut);
    TvlrPosixProcessLauncher launcher;
    QCOMPARE(launcher.Run(QStringLiteral("kx-eco"), parameters, true), 0);
    QCOMPARE(readWords(), words);
}

void TestProcessLauncher::exitCodeReturned_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<int>("code");

    QTest::newRow("success") << "kx-salida" << "0" << 0;
    QTest::newRow("failure") << "kx-salida" << "3" << 3;
    QTest::newRow("largest") << "kx-salida" << "255" << 255;
    // A program ended by a signal is reported as 128 plus the signal number, here 128 + 15 = 143.
    QTest::newRow("ended by a signal") << "kx-senal" << "" << 128 + 15;
}

void TestProcessLauncher::exitCodeReturned()
{
    QFETCH(QString, program);
    QFETCH(QString, parameters);
    QFETCH(int, code);

    TvlrPosixProcessLauncher launcher;
    QCOMPARE(launcher.Run(program, parameters, true), code);
}

void TestProcessLauncher::waitsForTheProgram()
{
    const QString go = FWork.filePath(QStringLiteral("adelante-espera"));
    QFile goFile(go);
    // The go file exists before the run, so the script ends at once with code 4; getting 4
    // together with the output file shows that Run waited for the exit.
    QVERIFY(goFile.open(QIODevice::WriteOnly));
    goFile.close();
    QFile::remove(FOut);

    TvlrPosixProcessLauncher launcher;
    QCOMPARE(launcher.Run(QStringLiteral("kx-espera"), go, true), 4);
    QVERIFY(QFile::exists(FOut));
}

void TestProcessLauncher::doesNotWaitWhenNotAsked()
{
    const QString go = FWork.filePath(QStringLiteral("adelante-sin-espera"));
    QFile::remove(go);
    QFile::remove(FOut);

    TvlrPosixProcessLauncher launcher;
    // The program cannot end before the go file exists, so returning proves no wait.
    QCOMPARE(launcher.Run(QStringLiteral("kx-espera"), go, false), 0);
    QVERIFY(!QFile::exists(FOut));

    QFile goFile(go);
    QVERIFY(goFile.open(QIODevice::WriteOnly));
    goFile.close();
    // The program still runs after Run returned: creating the go file lets it finish and leave its
    // mark, checked for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(FOut), 10000);
}

void TestProcessLauncher::quotedWordArrivesWhole_data()
{
    QTest::addColumn<QString>("word");
    // quoted says whether QuoteWindowsArgument must wrap the word; non-empty words without blanks,
    // tabs or quotes pass unchanged, even with backslashes in them.
    QTest::addColumn<bool>("quoted");

    QTest::newRow("plain path") << "/opt/velora/Velora.chm" << false;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("spaces") << "/opt/velora suite/Velora 2026.chm" << true;
    QTest::newRow("tab") << "a\tb" << true;
    QTest::newRow("quote") << "say \"hi\"" << true;
    QTest::newRow("backslashes, no quote") << "C:\\Velora\\datos" << false;
    QTest::newRow("backslash before quote") << "a\\\"b" << true;
    // Backslashes at the end of a quoted word sit before the closing quote, where splitting reads
    // them as escapes, yet the round trip must still return the word whole.
    QTest::newRow("trailing backslashes with space") << "C:\\Velora datos\\\\" << true;
    QTest::newRow("non-ASCII") << "/home/josé/Año nuevo.chm" << true;
}

// What the help fallback relies on: a path quoted this way reaches the program as one argument.
void TestProcessLauncher::quotedWordArrivesWhole()
{
    QFETCH(QString, word);
    QFETCH(bool, quoted);
    // Words are placed on both sides, so any quoting that leaked past the word would change its
    // neighbours.
    const QString text = QuoteWindowsArgument(word);
    QCOMPARE(text.startsWith(u'"'), quoted);
    QCOMPARE(SplitWindowsCommandLine(QStringLiteral("-c 151 ") + text + QStringLiteral(" fin")),
             (QStringList{"-c", "151", word, "fin"}));

    QFile::remove(FOut);
    TvlrPosixProcessLauncher launcher;
    // Then the real launch: kx-eco must receive the word as one argument.
    QCOMPARE(launcher.Run(QStringLiteral("kx-eco"), QStringLiteral("-c 151 ") + text, true), 0);
    QCOMPARE(readWords(), (QStringList{"-c", "151", word}));
}

void TestProcessLauncher::availability_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("available");

    QTest::newRow("on PATH") << "kx-eco" << true;
    QTest::newRow("missing") << "kx-no-existe" << false;
    QTest::newRow("not executable") << "kx-noejecutable" << false;
    QTest::newRow("Windows program") << "hh.exe" << false;
    QTest::newRow("empty") << "" << false;
    // /tmp exists but is a folder, so it is not a program that can be run.
    QTest::newRow("a folder on PATH's way") << "/tmp" << false;
    QTest::newRow("by path") << "<bin>/kx-eco" << true;
    QTest::newRow("missing path") << "/nonexistent/kx-eco" << false;
}

void TestProcessLauncher::availability()
{
    QFETCH(QString, program);
    QFETCH(bool, available);
    // The bin folder's path is only known at run time, so the row carries a placeholder.
    program.replace(QStringLiteral("<bin>"), FBin.path());
    QCOMPARE(TvlrPosixProcessLauncher().IsAvailable(program), available);

    // The fake reports every program as available until its name is added to Unavailable.
    TvlrFakeProcessLauncher fake;
    QVERIFY(fake.IsAvailable(program));
    fake.Unavailable << program;
    QVERIFY(!fake.IsAvailable(program));
}

void TestProcessLauncher::notStarted_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("wait");

    QTest::newRow("missing, waiting") << "kx-no-existe" << true;
    QTest::newRow("missing, not waiting") << "kx-no-existe" << false;
    QTest::newRow("not executable") << "kx-noejecutable" << true;
    QTest::newRow("Windows program name") << "icacls.exe" << true;
    QTest::newRow("empty name") << "" << true;
    QTest::newRow("missing path") << "/nonexistent/kx-eco" << true;
}

void TestProcessLauncher::notStarted()
{
    QFETCH(QString, program);
    QFETCH(bool, wait);

    TvlrPosixProcessLauncher launcher;
    // Each failure to start, with or without waiting, gives kNotStarted.
    QCOMPARE(launcher.Run(program, QStringLiteral("a b"), wait), IVlrProcessLauncher::kNotStarted);
}

void TestProcessLauncher::programByPath()
{
    QFile::remove(FOut);
    TvlrPosixProcessLauncher launcher;
    QCOMPARE(launcher.Run(FBin.filePath(QStringLiteral("kx-eco")), QStringLiteral("x"), true), 0);
    QCOMPARE(readWords(), QStringList{"x"});
}

void TestProcessLauncher::workingDirectory()
{
    QFile::remove(FOut);
    TvlrPosixProcessLauncher launcher;
    // The fourth argument is the working folder; canonical paths are compared because the
    // temporary folder may be reached through a symbolic link.
    QCOMPARE(launcher.Run(QStringLiteral("kx-pwd"), QString(), true, FBin.path()), 0);
    QFile file(FOut);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QDir(QString::fromLocal8Bit(file.readAll().trimmed())).canonicalPath(), QDir(FBin.path()).canonicalPath());

    // A working folder that does not exist counts as not started.
    QCOMPARE(launcher.Run(QStringLiteral("kx-pwd"), QString(), true, FWork.filePath(QStringLiteral("no-existe"))),
             IVlrProcessLauncher::kNotStarted);
}

void TestProcessLauncher::noTerminal()
{
    QFile::remove(FOut);
    TvlrPosixProcessLauncher launcher;
    QCOMPARE(launcher.Run(QStringLiteral("kx-fds"), QString(), true), 0);
    QFile file(FOut);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // Output went to the file only through the script's own redirection; the program got none.
    QCOMPARE(lines.value(0), QByteArray("/dev/null"));
    // The third line is the error stream; the second is the script's own output file.
    QCOMPARE(lines.value(2), QByteArray("/dev/null"));
}

void TestProcessLauncher::processWideLauncher()
{
    auto fake = std::make_unique<TvlrFakeProcessLauncher>();
    // Result is what the fake's Run returns; Calls records every call.
    fake->Result = 7;
    // Ownership moves to the process-wide holder, so the calls are read through this pointer
    // before SetProcessLauncher replaces the fake.
    TvlrFakeProcessLauncher *calls = fake.get();
    SetProcessLauncher(std::move(fake));

    QCOMPARE(ProcessLauncher().Run(QStringLiteral("icacls.exe"), QStringLiteral("a b"), true), 7);
    // The recorded call holds program, parameters, wait and an empty working folder, since Run was
    // called without one.
    QCOMPARE(calls->Calls, (QList<TvlrFakeProcessLauncher::TCall>{{"icacls.exe", "a b", true, QString()}}));

    SetProcessLauncher(nullptr);
    // Passing null puts back a TvlrPosixProcessLauncher instead of leaving no launcher.
    QVERIFY(dynamic_cast<TvlrPosixProcessLauncher *>(&ProcessLauncher()) != nullptr);
}

QTEST_GUILESS_MAIN(TestProcessLauncher)
#include "tst_processlauncher.moc"

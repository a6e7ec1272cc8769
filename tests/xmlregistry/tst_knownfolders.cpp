/*
 * Checks how SystemKnownFolders resolves the local and common application-data folders from
 * environment variables, and that SystemUserName gives a non-empty name. Each data row sets or
 * unsets the variables through setOrUnset before asking for the path, and cleanup unsets all three
 * afterwards so no value reaches the next test. The local folder is taken from
 * VELORA_LOCAL_APPDATA, then an absolute XDG_DATA_HOME, then the home fallback; the common folder
 * from VELORA_COMMON_APPDATA, then /var/lib.
 */
#include "KnownFolders.h"
#include "UserName.h"

#include <QDir>
#include <QTest>

class TestKnownFolders : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void localFolder_data();
    void localFolder();
    void commonFolder_data();
    void commonFolder();
    void userNameIsNeverEmpty();
};

namespace {

// A null QString unsets the variable, while an empty one sets it to an empty value, which keeps
// the "unset" and "empty" rows apart.
void setOrUnset(const char *name, const QString &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toLocal8Bit());
}

} // namespace

void TestKnownFolders::cleanup()
{
    qunsetenv("VELORA_LOCAL_APPDATA");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("VELORA_COMMON_APPDATA");
}

void TestKnownFolders::localFolder_data()
{
    QTest::addColumn<QString>("velora");
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("expected");

    const QString home = QDir::homePath() + "/.local/share";
    QTest::newRow("velora wins") << "/tmp/v" << "/tmp/x" << "/tmp/v";
    // A trailing slash is dropped: "/tmp/v/" gives "/tmp/v".
    QTest::newRow("trailing slash dropped") << "/tmp/v/" << QString() << "/tmp/v";
    QTest::newRow("xdg when velora unset") << QString() << "/tmp/x" << "/tmp/x";
    QTest::newRow("empty velora counts as unset") << "" << "/tmp/x" << "/tmp/x";
    // A relative XDG_DATA_HOME is ignored, so the path falls back to .local/share under the home
    // folder.
    QTest::newRow("relative xdg ignored") << QString() << "rel/x" << home;
    QTest::newRow("home fallback") << QString() << QString() << home;
}

void TestKnownFolders::localFolder()
{
    QFETCH(QString, velora);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    setOrUnset("VELORA_LOCAL_APPDATA", velora);
    setOrUnset("XDG_DATA_HOME", xdg);
    QCOMPARE(SystemKnownFolders().Path(TvlrKnownFolder::LocalAppData), expected);
}

void TestKnownFolders::commonFolder_data()
{
    QTest::addColumn<QString>("velora");
    QTest::addColumn<QString>("expected");
    QTest::newRow("configured") << "/tmp/common" << "/tmp/common";
    QTest::newRow("unset") << QString() << "/var/lib";
    QTest::newRow("empty") << "" << "/var/lib";
}

void TestKnownFolders::commonFolder()
{
    QFETCH(QString, velora);
    QFETCH(QString, expected);
    setOrUnset("VELORA_COMMON_APPDATA", velora);
    QCOMPARE(SystemKnownFolders().Path(TvlrKnownFolder::CommonAppData), expected);
}

void TestKnownFolders::userNameIsNeverEmpty()
{
    QVERIFY(!SystemUserName().CurrentUserName().isEmpty());
}

// Only a QCoreApplication is created, since these tests show no widgets.
QTEST_GUILESS_MAIN(TestKnownFolders)
#include "tst_knownfolders.moc"

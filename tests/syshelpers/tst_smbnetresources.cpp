/*
 * Tests the Samba-backed network provider and the walk that runs on it. Some checks run in this
 * process: a provider built with a function that says whether a network is present is asked to
 * open containers, and the test checks the codes it returns and that BrowseCount stays zero.
 * SmbUrlForContainer is checked as it turns container records into smb URLs. Other checks run the
 * separate SMBBROWSE_PROBE program, sometimes inside a network namespace made with unshare, and
 * read its output: the elapsed milliseconds on the first line and one server name on each line
 * after it.
 */
#include "SmbNetResourceProvider.h"
#include "UNetResources.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// Ran stays false if the probe fails to finish within the limit, crashes, exits non-zero or prints
// nothing; ElapsedMs then stays -1 and Servers stays empty.
struct TProbeResult
{
    bool Ran = false;
    qint64 ElapsedMs = -1;
    QStringList Servers;
};

// Runs the probe, inside a network namespace of its own when given unshare options.
TProbeResult runProbe(const QStringList &aIsolation = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!aIsolation.isEmpty())
        process.start(QStringLiteral("unshare"), aIsolation + QStringList{QStringLiteral(SMBBROWSE_PROBE)});
    else
        process.start(QStringLiteral(SMBBROWSE_PROBE), QStringList());
    TProbeResult result;
    // Each of these failures returns the default result, so callers only need to check Ran.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return result;
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return result;
    result.Ran = true;
    // With output "37\nCONTA\nCAJA1\n", ElapsedMs becomes 37 and Servers becomes {CONTA, CAJA1}; a
    // first line that is not a number gives 0.
    result.ElapsedMs = lines.takeFirst().toLongLong();
    result.Servers = lines;
    return result;
}

// The unshare options that give a process a network of its own here: as root, or through a
// user namespace otherwise. Empty when neither works.
QStringList isolationOptions()
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return {};
    // Plain -n only succeeds with enough privilege; -r maps the current user to root in a new user
    // namespace, which lets an ordinary user get a network namespace too. Each option set is tried
    // on `true`, and the first one that exits with 0 is returned.
    for (const QStringList &options : {QStringList{"-n"}, QStringList{"-r", "-n"}}) {
        QProcess process;
        process.start(QStringLiteral("unshare"), options + QStringList{"true"});
        if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return options;
    }
    return {};
}

} // namespace

class TestSmbNetResources : public QObject
{
    Q_OBJECT

private slots:
    void noNetworkRefusesAtOpen();
    void containerUrls_data();
    void containerUrls();
    void sharesAreNotOpened();
    void withoutInterfacesListsNothingAtOnce();
    void smokeWalkOfThisMachinesNetwork();
};

void TestSmbNetResources::noNetworkRefusesAtOpen()
{
    // The lambda reports no network, so the refusal has to come at OpenEnum, and the later walk
    // through ListarServidores must not start a single browse.
    TvlrSmbNetResourceProvider provider([] { return false; });
    TNetEnumHandle handle = 0;
    QCOMPARE(provider.OpenEnum(2, 0, 0, nullptr, handle), NetRes::ERROR_NO_NETWORK);

    QStringList servers;
    ListarServidores(servers, nullptr, provider);
    QVERIFY(servers.isEmpty());
    QCOMPARE(provider.BrowseCount(), 0);
}

void TestSmbNetResources::containerUrls_data()
{
    QTest::addColumn<bool>("top");
    QTest::addColumn<uint>("displayType");
    QTest::addColumn<QString>("remoteName");
    QTest::addColumn<QString>("url");

    // A null container and the provider-level record both map to the bare scheme. A workgroup
    // becomes the host. Spaces and non-ASCII text are percent-encoded as UTF-8, so "año" becomes
    // "a%C3%B1o". The leading backslashes of a server are dropped, and the backslash inside a
    // share name becomes a slash.
    QTest::newRow("top") << true << 0u << "" << "smb://";
    QTest::newRow("provider") << false << NetRes::RESOURCEDISPLAYTYPE_NETWORK << "Microsoft Windows Network"
                              << "smb://";
    QTest::newRow("workgroup") << false << NetRes::RESOURCEDISPLAYTYPE_DOMAIN << "WORKGROUP" << "smb://WORKGROUP";
    QTest::newRow("workgroup with space") << false << NetRes::RESOURCEDISPLAYTYPE_DOMAIN << "MI GRUPO"
                                          << "smb://MI%20GRUPO";
    QTest::newRow("server") << false << NetRes::RESOURCEDISPLAYTYPE_SERVER << "\\\\CONTA" << "smb://CONTA";
    QTest::newRow("share") << false << NetRes::RESOURCEDISPLAYTYPE_SHARE << "\\\\CONTA\\datos año"
                           << "smb://CONTA/datos%20a%C3%B1o";
}

void TestSmbNetResources::containerUrls()
{
    QFETCH(bool, top);
    QFETCH(uint, displayType);
    QFETCH(QString, remoteName);
    QFETCH(QString, url);

    TNetResourceRecord container;
    container.dwDisplayType = displayType;
    container.lpRemoteName = remoteName;
    // The "top" row passes nullptr, so the record filled in above is ignored there.
    QCOMPARE(SmbUrlForContainer(top ? nullptr : &container), url);
}

void TestSmbNetResources::sharesAreNotOpened()
{
    TvlrSmbNetResourceProvider provider([] { return true; });
    TNetResourceRecord share;
    share.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_SHARE;
    share.lpRemoteName = QStringLiteral("\\\\CONTA\\datos");
    TNetEnumHandle handle = 0;
    // A share is never enumerated: opening it fails with ERROR_BAD_NET_NAME before any browse is
    // counted.
    QCOMPARE(provider.OpenEnum(2, 0, 0, &share, handle), NetRes::ERROR_BAD_NET_NAME);
    QCOMPARE(provider.BrowseCount(), 0);
}

void TestSmbNetResources::withoutInterfacesListsNothingAtOnce()
{
    // Samba ends the whole process when it finds no interface, so the provider must not
    // reach it then.
    const QStringList isolation = isolationOptions();
    if (isolation.isEmpty())
        QSKIP("no network namespace can be made here");

    // A fresh network namespace starts with only its loopback device, so the test expects the
    // probe to exit normally with no servers and to take less than 500 ms.
    const TProbeResult result = runProbe(isolation);
    QVERIFY(result.Ran);
    QVERIFY(result.Servers.isEmpty());
    qInfo("walk without a network took %lld ms", result.ElapsedMs);
    QVERIFY2(result.ElapsedMs < 500, qPrintable(QString::number(result.ElapsedMs)));
}

// A smoke run against whatever network this machine has: with no server answering it only shows
// that the real walk ends and raises nothing. What the walk makes of what it finds is proved by the
// fake-provider tests.
void TestSmbNetResources::smokeWalkOfThisMachinesNetwork()
{
    // Runs on this machine's real network, so the only checks are that names come back non-empty
    // and with no leading backslash.
    const TProbeResult result = runProbe();
    QVERIFY(result.Ran);
    qInfo("walk of this machine's network took %lld ms and found %lld servers", result.ElapsedMs,
          qint64(result.Servers.size()));
    for (const QString &server : result.Servers)
        QVERIFY(!server.isEmpty() && !server.startsWith(u'\\'));
}

QTEST_GUILESS_MAIN(TestSmbNetResources)
#include "tst_smbnetresources.moc"

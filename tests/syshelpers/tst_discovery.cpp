// WS-Discovery answers, the discovered tree and the walk over several providers at once.
#include "DiscoveryNetResourceProvider.h"
#include "DnssdNetResourceProvider.h"
#include "FakeNetResourceProvider.h"
#include "UNetResources.h"
#include "WsdDiscovery.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <condition_variable>
#include <mutex>

namespace {

// Answers captured from wsdd 0.7 (Debian): a probe's answer, a resolve's answer and the metadata
// of computer ALFA in workgroup OFICINA.
const QString kProbeId = QStringLiteral("urn:uuid:812aa301-8c96-432d-952a-29759b5aea24");
// The three identifiers come from the captured answers: matches passes kProbeId and kResolveId
// among the ids it expects, and every accepted answer must name kEndpoint.
const QString kResolveId = QStringLiteral("urn:uuid:55fb8aad-3164-4fd9-b3e0-4dc2e5d9f5af");
const QString kEndpoint = QStringLiteral("urn:uuid:1e114b8b-a1ef-54ec-861b-4e2618512a8c");

// A missing fixture stops the whole run through qFatal, instead of letting each row fail on empty
// input.
QByteArray fixture(const char *aName)
{
    QFile file(QStringLiteral(DATA_DIR "/") + QString::fromLatin1(aName));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", aName);
    return file.readAll();
}

// Gives aLevels opening tags followed by as many closing ones, so the result stays well formed but
// nests aLevels deep; nested(2) is <a><a></a></a>.
QByteArray nested(int aLevels)
{
    return QByteArray("<a>").repeated(aLevels) + QByteArray("</a>").repeated(aLevels);
}

// The wsdd metadata with its pub:Computer entry replaced.
QByteArray metadataOf(const QByteArray &aComputer)
{
    QByteArray message = fixture("wsdd-getresponse.xml");
    // An empty aComputer removes the entry altogether, which the "no computer entry" row relies
    // on.
    message.replace("<pub:Computer>ALFA/Workgroup:OFICINA</pub:Computer>", aComputer);
    return message;
}

// Descubrir returns a fixed list and counts its calls, so a test decides what the base class
// builds its tree from and can check how often it asked.
class TFixedDiscovery : public TvlrDiscoveryNetResourceProvider
{
public:
    explicit TFixedDiscovery(std::vector<TServidorDescubierto> aFound)
        : TvlrDiscoveryNetResourceProvider(QStringLiteral("Fixed")), FFound(std::move(aFound))
    {
    }
    // Read after a walk to check how many times Descubrir ran.
    int Calls = 0;

protected:
    std::vector<TServidorDescubierto> Descubrir() override
    {
        ++Calls;
        return FFound;
    }

private:
    std::vector<TServidorDescubierto> FFound;
};

// A provider container with the given servers inside one workgroup.
std::shared_ptr<TvlrFakeNetResourceProvider> fakeNetwork(const QString &aNetwork, const QStringList &aServers)
{
    // Builds three levels: a network record under the empty top name, one container named aNetwork
    // followed by -GRUPO, and the servers inside that container.
    auto net = std::make_shared<TvlrFakeNetResourceProvider>();
    TNetResourceRecord top;
    top.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_NETWORK;
    top.dwUsage = NetRes::RESOURCEUSAGE_CONTAINER;
    top.lpRemoteName = aNetwork;
    net->Add(QString(), top);
    net->AddContainer(aNetwork, aNetwork + QStringLiteral("-GRUPO"));
    for (const QString &server : aServers)
        net->AddServer(aNetwork + QStringLiteral("-GRUPO"), server);
    return net;
}

// Opens for every walk once all Expected of them have reached it, or after Limit.
struct TMeeting
{
    std::mutex Lock;
    std::condition_variable Changed;
    // Arrived counts callers of Arrive; once it reaches Expected, every waiter and every later
    // caller passes at once.
    int Arrived = 0;
    int Expected = 0;
    bool Released = false;

    // True when everybody met.
    bool Arrive(std::chrono::milliseconds aLimit)
    {
        // Each arrival wakes the others, so the last one to arrive lets the earlier ones through.
        // wait_for returns the predicate's value, which is false only when aLimit runs out with
        // neither a release nor a full meeting.
        std::unique_lock lock(Lock);
        ++Arrived;
        Changed.notify_all();
        return Changed.wait_for(lock, aLimit, [&] { return Released || Arrived >= Expected; });
    }
    // Lets every current and later waiter through, whatever the count; the notification comes
    // after the lock is dropped, so the woken threads do not meet a held mutex.
    void Release()
    {
        {
            const std::lock_guard lock(Lock);
            Released = true;
        }
        Changed.notify_all();
    }
};

// A fake network whose top level first waits at a meeting; a walk that did not meet sees nothing.
class TMeetingNetwork : public TvlrFakeNetResourceProvider
{
public:
    TMeetingNetwork(std::shared_ptr<TMeeting> aMeeting, std::chrono::milliseconds aLimit)
        : FMeeting(std::move(aMeeting)), FLimit(aLimit)
    {
    }
    quint32 OpenEnum(quint32 aScope, quint32 aType, quint32 aUsage, const TNetResourceRecord *aContainer,
                     TNetEnumHandle &aHandle) override
    {
        // Only the top level, opened without a container, waits at the meeting. A walk that misses
        // it gets ERROR_NO_NETWORK, so that provider lists nothing, while deeper levels go
        // straight to the fake tree.
        if (!aContainer && !FMeeting->Arrive(FLimit))
            return NetRes::ERROR_NO_NETWORK;
        return TvlrFakeNetResourceProvider::OpenEnum(aScope, aType, aUsage, aContainer, aHandle);
    }

private:
    std::shared_ptr<TMeeting> FMeeting;
    std::chrono::milliseconds FLimit;
};

// Unlike fakeNetwork, the servers sit directly under the network record, with no group level in
// between.
std::shared_ptr<TMeetingNetwork> meetingNetwork(std::shared_ptr<TMeeting> aMeeting, std::chrono::milliseconds aLimit,
                                                const QString &aNetwork, const QStringList &aServers)
{
    auto net = std::make_shared<TMeetingNetwork>(std::move(aMeeting), aLimit);
    TNetResourceRecord top;
    top.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_NETWORK;
    top.dwUsage = NetRes::RESOURCEUSAGE_CONTAINER;
    top.lpRemoteName = aNetwork;
    net->Add(QString(), top);
    for (const QString &server : aServers)
        net->AddServer(aNetwork, server);
    return net;
}

} // namespace

// Lets QTest carry the vector as a data column.
Q_DECLARE_METATYPE(std::vector<TServidorDescubierto>)

class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void metadata_data();
    void metadata();
    void discoveredTree_data();
    void discoveredTree();
    void discoveryAsksTheNetworkOnce();
    void dnssdHostNames_data();
    void dnssdHostNames();
    void dnssdWithoutDaemonEndsAtOnce();
    void providersMerged_data();
    void providersMerged();
    void providersWalkAtOnce();
    void providerPastItsLimitGivesNothing();
    void backgroundWalkOverSeveralProviders();
};

void TestDiscovery::matches_data()
{
    // valid says whether LeerCoincidencias accepts the message at all; computer and xaddrs are
    // checked only on rows where it does.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("computer");
    QTest::addColumn<QStringList>("xaddrs");

    const QByteArray probeMatches = fixture("wsdd-probematches.xml");
    const QByteArray resolveMatches = fixture("wsdd-resolvematches.xml");
    // The probe answer is expected to give no transport addresses; the resolve answer gives
    // exactly one.
    QTest::newRow("wsdd probe answer") << probeMatches << true << true << QStringList{};
    QTest::newRow("wsdd resolve answer") << resolveMatches << true << true
                                         << QStringList{"http://10.23.0.11:5357/1e114b8b-a1ef-54ec-861b-4e2618512a8c"};
    // The prefix is free to change: only the namespace it is bound to decides whether the device
    // counts as a computer, as the next row shows.
    QByteArray otherPrefix = probeMatches;
    otherPrefix.replace("xmlns:pub=", "xmlns:p=").replace("pub:Computer", "p:Computer");
    QTest::newRow("computer under another prefix") << otherPrefix << true << true << QStringList{};
    QByteArray foreignPub = probeMatches;
    foreignPub.replace("http://schemas.microsoft.com/windows/pub/2005/07", "urn:other");
    QTest::newRow("pub bound to another namespace") << foreignPub << true << false << QStringList{};
    QByteArray printer = probeMatches;
    printer.replace("wsdp:Device pub:Computer", "wsdp:Device");
    QTest::newRow("a device that is no computer") << printer << true << false << QStringList{};

    // An answer whose relation is to none of the ids passed in matches is rejected as a whole, not
    // just marked as a non-computer.
    QByteArray stranger = probeMatches;
    stranger.replace(kProbeId.toUtf8(), "urn:uuid:00000000-0000-0000-0000-000000000000");
    QTest::newRow("answer to somebody else") << stranger << false << false << QStringList{};
    QByteArray hello = probeMatches;
    hello.replace("discovery/ProbeMatches<", "discovery/Hello<");
    QTest::newRow("not an answer") << hello << false << false << QStringList{};
    QTest::newRow("truncated") << probeMatches.left(probeMatches.size() - 20) << false << false << QStringList{};
    QByteArray noEndpoint = probeMatches;
    noEndpoint.replace(kEndpoint.toUtf8(), "");
    QTest::newRow("no endpoint") << noEndpoint << false << false << QStringList{};
    QByteArray notSoap = probeMatches;
    notSoap.replace("http://www.w3.org/2003/05/soap-envelope", "urn:not-soap");
    QTest::newRow("not a SOAP envelope") << notSoap << false << false << QStringList{};
    // An inline DTD declaring entities is rejected, even though these expand to only 200
    // characters: b is ten copies of the ten-character a, and two b's are used.
    QByteArray entities = probeMatches;
    entities.replace("<?xml version=\"1.0\" encoding=\"utf-8\"?>",
                     "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope [<!ENTITY a \"aaaaaaaaaa\">"
                     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>");
    entities.replace("<wsd:MetadataVersion>1", "<wsd:MetadataVersion>&b;&b;");
    QTest::newRow("entity declarations") << entities << false << false << QStringList{};
    QByteArray deep = probeMatches;
    // Adding kMaxProfundidad levels on top of the message's own nesting goes past the limit, while
    // the next row stays a margin below it and still parses.
    deep.replace("<wsd:MetadataVersion>", nested(Wsd::kMaxProfundidad) + "<wsd:MetadataVersion>");
    QTest::newRow("nested too deep") << deep << false << false << QStringList{};
    QByteArray shallowEnough = probeMatches;
    shallowEnough.replace("<wsd:MetadataVersion>", nested(Wsd::kMaxProfundidad - 6) + "<wsd:MetadataVersion>");
    QTest::newRow("nested up to the limit") << shallowEnough << true << true << QStringList{};
    QByteArray oversized = probeMatches;
    // Padding alone with kMaxBytesMensaje spaces pushes the otherwise valid message over the byte
    // cap, so it is refused.
    oversized.replace("<wsd:MetadataVersion>", QByteArray(Wsd::kMaxBytesMensaje, ' ') + "<wsd:MetadataVersion>");
    QTest::newRow("oversized") << oversized << false << false << QStringList{};
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe<", 4) << false << false << QStringList{};
}

void TestDiscovery::matches()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, valid);
    QFETCH(bool, computer);
    QFETCH(QStringList, xaddrs);

    // The first expected id is answered by no fixture, so matching has to look through the whole
    // list, not only its first id.
    const auto found = Wsd::LeerCoincidencias(message, {QStringLiteral("urn:uuid:other"), kProbeId, kResolveId});
    QCOMPARE(found.has_value(), valid);
    if (!valid)
        return;
    // Each fixture holds a single match, so an accepted row yields exactly one entry.
    QCOMPARE(found->size(), std::size_t(1));
    QCOMPARE(found->front().Endpoint, kEndpoint);
    QCOMPARE(found->front().EsComputadora, computer);
    QCOMPARE(found->front().XAddrs, xaddrs);
}

void TestDiscovery::metadata_data()
{
    // group and name are compared only when valid is true.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");

    // pub:Computer holds a name, a slash and a membership: Workgroup: or Domain: supplies the
    // group, surrounding spaces are trimmed, and a membership of any other form keeps the name
    // with an empty group.
    QTest::newRow("wsdd workgroup") << fixture("wsdd-getresponse.xml") << true << "OFICINA" << "ALFA";
    QTest::newRow("domain") << metadataOf("<pub:Computer>conta/Domain:corp.example.com</pub:Computer>") << true
                            << "corp.example.com" << "conta";
    QTest::newRow("bare name") << metadataOf("<pub:Computer> CAJA1 </pub:Computer>") << true << "" << "CAJA1";
    QTest::newRow("membership not understood") << metadataOf("<pub:Computer>CAJA1/Suelto</pub:Computer>") << true
                                               << "" << "CAJA1";
    // An empty name, a control character or a backslash makes the whole answer invalid, rather
    // than producing a blank or partial server.
    QTest::newRow("empty name") << metadataOf("<pub:Computer>/Workgroup:OFICINA</pub:Computer>") << false << ""
                                << "";
    QTest::newRow("control character") << metadataOf("<pub:Computer>CA&#x1;JA</pub:Computer>") << false << ""
                                       << "";
    QTest::newRow("backslash") << metadataOf("<pub:Computer>\\\\CAJA</pub:Computer>") << false << "" << "";
    QTest::newRow("no computer entry") << metadataOf("") << false << "" << "";
    QByteArray otherAction = fixture("wsdd-getresponse.xml");
    otherAction.replace("transfer/GetResponse", "transfer/Get");
    QTest::newRow("not a metadata answer") << otherAction << false << "" << "";
    QTest::newRow("nested too deep")
        << metadataOf(nested(Wsd::kMaxProfundidad) + "<pub:Computer>ALFA</pub:Computer>") << false << "" << "";
    QTest::newRow("oversized") << metadataOf("<pub:Computer>ALFA</pub:Computer>" + QByteArray(Wsd::kMaxBytesMensaje, ' '))
                               << false << "" << "";
    QTest::newRow("truncated") << fixture("wsdd-getresponse.xml").left(1800) << false << "" << "";
}

void TestDiscovery::metadata()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, valid);
    QFETCH(QString, group);
    QFETCH(QString, name);

    const auto found = Wsd::LeerMetadatos(message);
    QCOMPARE(found.has_value(), valid);
    if (valid)
        QCOMPARE(*found, (TServidorDescubierto{group, name}));
}

void TestDiscovery::discoveredTree_data()
{
    QTest::addColumn<std::vector<TServidorDescubierto>>("found");
    QTest::addColumn<QStringList>("servers");

    QTest::newRow("nothing") << std::vector<TServidorDescubierto>{} << QStringList{};
    // Servers are ordered by group and then by name within a group, and groupless servers come
    // after every group.
    QTest::newRow("groups and names sorted, groupless last")
        << std::vector<TServidorDescubierto>{{"OFICINA", "conta"}, {"", "SUELTO"}, {"ALMACEN", "BODEGA"},
                                             {"OFICINA", "Caja1"}, {"", "AISLADO"}}
        << QStringList{"BODEGA", "Caja1", "conta", "AISLADO", "SUELTO"};
    QTest::newRow("one computer in two groups is listed in both")
        << std::vector<TServidorDescubierto>{{"A", "X"}, {"B", "X"}} << QStringList{"X", "X"};
    // An empty name, a backslash, 300 characters or a control character in the group each drop
    // only that entry; OK is still listed.
    QTest::newRow("names that cannot be listed are left out")
        << std::vector<TServidorDescubierto>{{"", ""}, {"", "A\\B"}, {"", QString(300, u'x')},
                                             {"BAD\x01", "Y"}, {"", "OK"}}
        << QStringList{"OK"};
}

void TestDiscovery::discoveredTree()
{
    QFETCH(std::vector<TServidorDescubierto>, found);
    QFETCH(QStringList, servers);

    TFixedDiscovery provider(found);
    QStringList listed;
    ListarServidores(listed, {}, provider);
    QCOMPARE(listed, servers);

    // Only its own provider container and groups are opened; a computer has nothing inside.
    TNetResourceRecord foreign;
    foreign.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_NETWORK;
    foreign.lpRemoteName = foreign.lpProvider = QStringLiteral("Other");
    TNetEnumHandle handle = 0;
    QCOMPARE(provider.OpenEnum(2, 0, 0, &foreign, handle), NetRes::ERROR_BAD_NET_NAME);
    TNetResourceRecord server;
    server.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_SERVER;
    server.lpRemoteName = QStringLiteral("\\\\OK");
    server.lpProvider = QStringLiteral("Fixed");
    QCOMPARE(provider.OpenEnum(2, 0, 0, &server, handle), NetRes::ERROR_BAD_NET_NAME);
}

void TestDiscovery::discoveryAsksTheNetworkOnce()
{
    std::vector<TServidorDescubierto> many;
    // Makes 1000 computers spread over seven groups, G0 to G6, named PC0000 to PC0999 with
    // four-digit zero padding.
    for (int i = 0; i < 1000; ++i)
        many.push_back({QStringLiteral("G%1").arg(i % 7), QStringLiteral("PC%1").arg(i, 4, 10, QChar(u'0'))});
    TFixedDiscovery provider(many);
    QStringList listed;
    ListarServidores(listed, {}, provider);
    // However many group containers the walk opens, Descubrir runs only once.
    QCOMPARE(provider.Calls, 1);
    // The listing is cut at kMaxServidores entries.
    QCOMPARE(listed.size(), qsizetype(TvlrDiscoveryNetResourceProvider::kMaxServidores));
}

void TestDiscovery::dnssdHostNames_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("name");

    // NombreHostDnssd drops the domain and the dot before it, ignoring case and trailing dots. A
    // host in another domain, a name that merely ends in the same letters, or the domain itself is
    // kept whole.
    QTest::newRow("mDNS host") << "gamma.local" << "local" << "gamma";
    QTest::newRow("final dots") << "gamma.local." << "local." << "gamma";
    QTest::newRow("domain in other case") << "Gamma.LOCAL" << "local" << "Gamma";
    QTest::newRow("wide-area domain") << "conta.oficina.example" << "oficina.example" << "conta";
    QTest::newRow("host of another domain") << "conta.example" << "local" << "conta.example";
    QTest::newRow("name that only looks like the domain") << "xlocal" << "local" << "xlocal";
    QTest::newRow("the domain itself") << "local" << "local" << "local";
}

void TestDiscovery::dnssdHostNames()
{
    QFETCH(QString, host);
    QFETCH(QString, domain);
    QFETCH(QString, name);
    QCOMPARE(NombreHostDnssd(host, domain), name);
}

void TestDiscovery::dnssdWithoutDaemonEndsAtOnce()
{
    const QByteArray saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Pointing the system bus at a path that does not exist leaves no daemon to reach. The old
    // value, or its absence, is restored before any check can return early, so later tests see the
    // real bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kornexa-test-bus");
    constexpr int kWindowMs = 10000;
    TvlrDnssdNetResourceProvider provider(kWindowMs);
    QElapsedTimer timer;
    timer.start();
    QStringList listed;
    ListarServidores(listed, {}, provider);
    const qint64 elapsed = timer.elapsed();
    if (saved.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved);
    QVERIFY(listed.isEmpty());
    // It does not sit out its window waiting for a daemon that is not there.
    QVERIFY2(elapsed < kWindowMs / 2, qPrintable(QString::number(elapsed)));
}

void TestDiscovery::providersMerged_data()
{
    QTest::addColumn<QList<QStringList>>("providers");
    QTest::addColumn<QStringList>("servers");

    QTest::newRow("in the providers' order") << QList<QStringList>{{"CONTA"}, {"ALFA", "BETA"}, {"gamma"}}
                                             << QStringList{"CONTA", "ALFA", "BETA", "gamma"};
    // Repeats across providers are matched regardless of case and the first provider's spelling
    // wins, while repeats inside one provider all survive.
    QTest::newRow("a later provider's repeat is left out, whatever its case")
        << QList<QStringList>{{"ALFA"}, {"alfa", "BETA"}, {"Beta", "gamma", "ALFA"}}
        << QStringList{"ALFA", "BETA", "gamma"};
    QTest::newRow("repeats within one provider are kept")
        << QList<QStringList>{{"CONTA", "CONTA"}, {"ALFA", "ALFA", "CONTA"}}
        << QStringList{"CONTA", "CONTA", "ALFA", "ALFA"};
    QTest::newRow("empty providers") << QList<QStringList>{{}, {"ALFA"}, {}} << QStringList{"ALFA"};
}

void TestDiscovery::providersMerged()
{
    QFETCH(QList<QStringList>, providers);
    QFETCH(QStringList, servers);

    std::vector<std::shared_ptr<INetResourceProvider>> nets;
    // Each inner list becomes its own fake network, named Red0, Red1 and so on in order, so each
    // provider's group is distinct.
    for (qsizetype i = 0; i < providers.size(); ++i)
        nets.push_back(fakeNetwork(QStringLiteral("Red%1").arg(i), providers[i]));
    // The list starts non-empty to show that ListarServidoresDe appends to it instead of replacing
    // it.
    QStringList listed{QStringLiteral("ya estaba")};
    ListarServidoresDe(listed, nets);
    QCOMPARE(listed, QStringList{QStringLiteral("ya estaba")} + servers);
    // Walks run on threads that can outlive the call; waiting for HilosActivos to reach zero keeps
    // one test's threads from running into the next.
    QTRY_COMPARE_WITH_TIMEOUT(TBusquedaServidores::HilosActivos(), 0, 10000);
}

void TestDiscovery::providersWalkAtOnce()
{
    // Each provider's top level waits until all three have reached theirs: walked one after the
    // other, the first would give up and list nothing.
    auto meeting = std::make_shared<TMeeting>();
    // Each of the three networks arrives once, so all three meet only if their top levels are open
    // at the same time.
    meeting->Expected = 3;
    const std::chrono::seconds limit(20);
    std::vector<std::shared_ptr<INetResourceProvider>> nets{
        meetingNetwork(meeting, limit, QStringLiteral("SMB"), {QStringLiteral("CONTA")}),
        meetingNetwork(meeting, limit, QStringLiteral("WSD"), {QStringLiteral("ALFA")}),
        meetingNetwork(meeting, limit, QStringLiteral("DNSSD"), {QStringLiteral("gamma")})};
    QStringList listed;
    // The 60000 limit passed here is well above the 20-second meeting limit, so only a walk that
    // does not run all providers at once could fail the meeting.
    ListarServidoresDe(listed, nets, 60000);
    QCOMPARE(listed, (QStringList{"CONTA", "ALFA", "gamma"}));
    QTRY_COMPARE_WITH_TIMEOUT(TBusquedaServidores::HilosActivos(), 0, 10000);
}

void TestDiscovery::providerPastItsLimitGivesNothing()
{
    // The middle provider waits for a meeting nobody else comes to, until the test releases it.
    auto stuck = std::make_shared<TMeeting>();
    // Only one provider uses this meeting, so it never fills by itself and waits until Release.
    stuck->Expected = 2;
    std::vector<std::shared_ptr<INetResourceProvider>> nets{
        fakeNetwork(QStringLiteral("SMB"), {QStringLiteral("CONTA")}),
        meetingNetwork(stuck, std::chrono::hours(1), QStringLiteral("WSD"), {QStringLiteral("ALFA")}),
        fakeNetwork(QStringLiteral("DNSSD"), {QStringLiteral("gamma")})};
    QStringList listed;
    // With a 300 limit the stuck provider is cut off: its server is left out, and the others keep
    // their order.
    ListarServidoresDe(listed, nets, 300);
    QCOMPARE(listed, (QStringList{"CONTA", "gamma"}));
    // The stuck walk's thread is still alive after ListarServidoresDe has returned, so the call
    // did not wait for it.
    QVERIFY(TBusquedaServidores::HilosActivos() > 0);
    // Releasing the meeting lets that thread finish, so the count can fall to zero before the next
    // test starts.
    stuck->Release();
    QTRY_COMPARE_WITH_TIMEOUT(TBusquedaServidores::HilosActivos(), 0, 10000);
}

void TestDiscovery::backgroundWalkOverSeveralProviders()
{
    QObject receptor;
    QStringList received;
    bool called = false;
    {
        // The walk runs in the background and hands the merged list to the callback; receptor is
        // passed along with it.
        TBusquedaServidores walk(
            &receptor,
            [&](const QStringList &aServers) {
                received = aServers;
                called = true;
            },
            std::vector<std::shared_ptr<INetResourceProvider>>{
                fakeNetwork(QStringLiteral("SMB"), {QStringLiteral("CONTA")}),
                fakeNetwork(QStringLiteral("WSD"), {QStringLiteral("conta"), QStringLiteral("ALFA")})});
        // Waiting inside the block keeps walk alive until the callback has run; its destruction at
        // the closing brace must still let every thread end, as checked below.
        QTRY_VERIFY_WITH_TIMEOUT(called, 10000);
    }
    // The second provider's conta repeats CONTA regardless of case, so it is dropped and ALFA
    // follows.
    QCOMPARE(received, (QStringList{"CONTA", "ALFA"}));
    QTRY_COMPARE_WITH_TIMEOUT(TBusquedaServidores::HilosActivos(), 0, 10000);
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"

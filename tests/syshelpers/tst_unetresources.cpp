/*
 * Tests the recursive walk over network containers (ListarServidores, EnumerarRecursos), the
 * choice of a process-wide provider, and the background walk TBusquedaServidores. Most tests build
 * a fake network with TvlrFakeNetResourceProvider, where each record is keyed by its parent's
 * remote name and the empty name means the top; afterwards they check the names listed and the
 * calls the provider saw. TEndlessProvider never stops answering "more data". TGate and
 * TGatedProvider hold every walk at its top-level open until the test releases them, and record
 * how many threads were inside the provider at once. Each threaded test ends by waiting until
 * TBusquedaServidores::HilosActivos() reaches zero, and tests that install a process-wide provider
 * or computer name reset it with nullptr.
 */
#include "ComputerName.h"
#include "FakeNetResourceProvider.h"
#include "SmbNetResourceProvider.h"
#include "UNetResources.h"

#include <QPointer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// A global-scope container with display type "network"; buildTypicalTree puts it at the top, so
// its remote name becomes the key for the workgroups below it.
TNetResourceRecord providerRoot()
{
    TNetResourceRecord record;
    record.dwScope = NetRes::RESOURCE_GLOBALNET;
    record.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_NETWORK;
    record.dwUsage = NetRes::RESOURCEUSAGE_CONTAINER;
    record.lpRemoteName = QStringLiteral("Microsoft Windows Network");
    record.lpProvider = QStringLiteral("Microsoft Windows Network");
    return record;
}

// Provider container -> two workgroups -> servers, with a share below one server.
void buildTypicalTree(TvlrFakeNetResourceProvider &aNet)
{
    aNet.Add(QString(), providerRoot());
    aNet.AddContainer(QStringLiteral("Microsoft Windows Network"), QStringLiteral("OFICINA"));
    aNet.AddContainer(QStringLiteral("Microsoft Windows Network"), QStringLiteral("ALMACEN"));
    aNet.AddServer(QStringLiteral("OFICINA"), QStringLiteral("CAJA1"));
    aNet.AddServer(QStringLiteral("OFICINA"), QStringLiteral("CONTA"));
    aNet.AddServer(QStringLiteral("ALMACEN"), QStringLiteral("BODEGA"));
    TNetResourceRecord share;
    share.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_SHARE;
    share.dwUsage = NetRes::RESOURCEUSAGE_CONNECTABLE;
    share.lpRemoteName = QStringLiteral("\\\\CONTA\\datos");
    // The share is keyed under the server's name with its backslashes; since the walk never opens
    // servers, "\\CONTA" is missing from OpenedContainers in typicalTreeDepthFirst.
    aNet.Add(QStringLiteral("\\\\CONTA"), share);
}

// Answers "more data" for ever without delivering a record.
class TEndlessProvider : public INetResourceProvider
{
public:
    quint32 OpenEnum(quint32, quint32, quint32, const TNetResourceRecord *, TNetEnumHandle &aHandle) override
    {
        // The open succeeds, so the walk still owes one CloseEnum, which Closed counts.
        aHandle = 1;
        return NetRes::NO_ERROR;
    }
    quint32 EnumResource(TNetEnumHandle, quint32 &aCount, TNetResourceBuffer *, quint32 &aBufferSize) override
    {
        ++Calls;
        aCount = 0;
        // A count of 0 with a buffer size and ERROR_MORE_DATA invites the walk to ask again;
        // endlessMoreDataEnds requires it to give up in fewer than 100 calls.
        aBufferSize = 100;
        return NetRes::ERROR_MORE_DATA;
    }
    quint32 CloseEnum(TNetEnumHandle) override
    {
        ++Closed;
        return NetRes::NO_ERROR;
    }
    int Calls = 0;
    int Closed = 0;
};

// Holds every walk that reaches the top of the tree until it is opened.
struct TGate
{
    // Opened is set under the lock and waiters are woken after it; because Wait checks the
    // predicate, a Wait that starts after Open returns at once, and spurious wakeups are ignored.
    void Open()
    {
        {
            const std::lock_guard lock(Lock);
            Opened = true;
        }
        Changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(Lock);
        Changed.wait(lock, [this] { return Opened; });
    }

    std::mutex Lock;
    std::condition_variable Changed;
    bool Opened = false;
};

// A fake network whose top level answers only once the gate opens, and that notes how many
// threads were inside it at once.
class TGatedProvider : public TvlrFakeNetResourceProvider
{
public:
    // Both the gate and the counter are shared so they can outlive this provider, whose last owner
    // may be a walk thread.
    TGatedProvider(std::shared_ptr<TGate> aGate, std::shared_ptr<std::atomic<int>> aMostInside)
        : FGate(std::move(aGate))
        , FMostInside(std::move(aMostInside))
    {
    }

    quint32 OpenEnum(quint32 aScope, quint32 aType, quint32 aUsage, const TNetResourceRecord *aContainer,
                     TNetEnumHandle &aHandle) override
    {
        ++Opens;
        // FInside counts the threads currently between entry and exit of OpenEnum; FMostInside
        // keeps the highest count seen.
        const int inside = ++FInside;
        if (inside > *FMostInside)
            *FMostInside = inside;
        // Only the top-level open (null container) waits on the gate, so a walk is held before it
        // has read anything.
        if (!aContainer)
            FGate->Wait();
        // The pause keeps a thread inside long enough that, if two walks could call at once,
        // FInside would reach 2.
        QThread::msleep(2);   // room for a second thread to come in
        const quint32 result = TvlrFakeNetResourceProvider::OpenEnum(aScope, aType, aUsage, aContainer, aHandle);
        --FInside;
        return result;
    }

    // Counts every call to OpenEnum, including one still held at the gate;
    // waitingWalkBeginsOnlyWhenTold uses it to show that no open happened.
    std::atomic<int> Opens{0};

private:
    std::shared_ptr<TGate> FGate;
    std::shared_ptr<std::atomic<int>> FMostInside;
    std::atomic<int> FInside{0};
};

void waitForWalkThreads()
{
    // Polls the process-wide count of running walk threads for up to 10 s, so no thread from one
    // test runs on into the next.
    QTRY_COMPARE_WITH_TIMEOUT(TBusquedaServidores::HilosActivos(), 0, 10000);
}

} // namespace

class TestUNetResources : public QObject
{
    Q_OBJECT

private slots:
    void typicalTreeDepthFirst();
    void appendsWithoutClearing();
    void onlyPlainContainersAreDescended();
    void serverInTwoContainersListedTwice();
    void ownComputerIsListedLikeAnyOther();
    void leadingBackslashesRemoved_data();
    void leadingBackslashesRemoved();
    void batchesReadCompletely();
    void failuresEndOnlyTheirLevel_data();
    void failuresEndOnlyTheirLevel();
    void enumerarRecursosRecords();
    void walkBelowGivenParent();
    void endlessMoreDataEnds();
    void processWideProvider();
    void backgroundWalkDeliversOnReceiverThread();
    void namesDroppedOnceNobodyWaits_data();
    void namesDroppedOnceNobodyWaits();
    void walksShareASetProviderOneCallAtATime();
    void waitingWalkBeginsOnlyWhenTold();
};

void TestUNetResources::typicalTreeDepthFirst()
{
    TvlrFakeNetResourceProvider net;
    buildTypicalTree(net);
    net.AddServer(QString(), QStringLiteral("ARRIBA"));

    QStringList servers;
    ListarServidores(servers, nullptr, net);

    // ARRIBA is added at the top after the provider container, yet it comes last: the walk goes
    // down into each container at the point where it meets it, before reading the next record of
    // the same level.
    QCOMPARE(servers, (QStringList{"CAJA1", "CONTA", "BODEGA", "ARRIBA"}));
    QCOMPARE(net.OpenedContainers(),
             (QStringList{"", "Microsoft Windows Network", "OFICINA", "ALMACEN"}));
    // Every open uses scope 2, type 0, usage 0, and every handle is closed again.
    for (const auto &arguments : net.OpenArguments())
        QCOMPARE(arguments, (std::array<quint32, 3>{2, 0, 0}));
    QCOMPARE(net.OpenHandleCount(), 0);
}

void TestUNetResources::appendsWithoutClearing()
{
    TvlrFakeNetResourceProvider net;
    net.AddServer(QString(), QStringLiteral("NUEVO"));

    // The walk appends to the list it is given; a provider with nothing at the top adds nothing
    // and leaves earlier entries as they are.
    QStringList servers{QStringLiteral("PREVIO")};
    ListarServidores(servers, nullptr, net);
    QCOMPARE(servers, (QStringList{"PREVIO", "NUEVO"}));

    TvlrFakeNetResourceProvider empty;
    ListarServidores(servers, nullptr, empty);
    QCOMPARE(servers, (QStringList{"PREVIO", "NUEVO"}));
}

void TestUNetResources::onlyPlainContainersAreDescended()
{
    TvlrFakeNetResourceProvider net;
    // This container is also connectable, so the walk does not descend into it: only records whose
    // usage is plain "container" are opened, as the list of opened containers at the end shows.
    net.AddContainer(QString(), QStringLiteral("CONECTABLE"),
                     NetRes::RESOURCEUSAGE_CONTAINER | NetRes::RESOURCEUSAGE_CONNECTABLE);
    net.AddServer(QStringLiteral("CONECTABLE"), QStringLiteral("OCULTO"));
    net.AddContainer(QString(), QStringLiteral("NORMAL"));
    net.AddServer(QStringLiteral("NORMAL"), QStringLiteral("VISIBLE"));
    // A server is never descended into, so its shares stay out even if shown as servers.
    TNetResourceRecord shareAsServer;
    shareAsServer.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_SERVER;
    shareAsServer.lpRemoteName = QStringLiteral("\\\\VISIBLE\\compartido");
    net.Add(QStringLiteral("\\\\VISIBLE"), shareAsServer);

    QStringList servers;
    ListarServidores(servers, nullptr, net);

    QCOMPARE(servers, QStringList{"VISIBLE"});
    QCOMPARE(net.OpenedContainers(), (QStringList{"", "NORMAL"}));
}

void TestUNetResources::serverInTwoContainersListedTwice()
{
    TvlrFakeNetResourceProvider net;
    net.AddContainer(QString(), QStringLiteral("GRUPO1"));
    net.AddContainer(QString(), QStringLiteral("DOMINIO"));
    net.AddServer(QStringLiteral("GRUPO1"), QStringLiteral("SERVIDOR"));
    net.AddServer(QStringLiteral("DOMINIO"), QStringLiteral("OTRO"));
    net.AddServer(QStringLiteral("DOMINIO"), QStringLiteral("SERVIDOR"));

    QStringList servers;
    ListarServidores(servers, nullptr, net);
    // Duplicates are kept: SERVIDOR appears once for each container that holds it, in walk order.
    QCOMPARE(servers, (QStringList{"SERVIDOR", "OTRO", "SERVIDOR"}));
}

void TestUNetResources::ownComputerIsListedLikeAnyOther()
{
    // Leaving this computer out of the offered servers is the dialog's business, not the walk's.
    SetComputerNameSource(std::make_unique<TvlrFixedComputerName>(QStringLiteral("MIPC")));
    TvlrFakeNetResourceProvider net;
    net.AddContainer(QString(), QStringLiteral("GRUPO1"));
    net.AddContainer(QString(), QStringLiteral("GRUPO2"));
    net.AddServer(QStringLiteral("GRUPO1"), QStringLiteral("MIPC"));
    net.AddServer(QStringLiteral("GRUPO1"), QStringLiteral("OTRO"));
    net.AddServer(QStringLiteral("GRUPO2"), QStringLiteral("mipc"));

    QStringList servers;
    ListarServidores(servers, nullptr, net);
    SetComputerNameSource(nullptr);
    QCOMPARE(servers, (QStringList{"MIPC", "OTRO", "mipc"}));
}

void TestUNetResources::leadingBackslashesRemoved_data()
{
    QTest::addColumn<QString>("remoteName");
    QTest::addColumn<QString>("listed");

    // Any number of leading backslashes is stripped and the inner ones are kept; a name made only
    // of backslashes, or a null name, is still listed, as an empty string.
    QTest::newRow("two") << "\\\\CONTA" << "CONTA";
    QTest::newRow("none") << "CONTA" << "CONTA";
    QTest::newRow("four") << "\\\\\\\\CONTA" << "CONTA";
    QTest::newRow("inner kept") << "\\\\CONTA\\datos" << "CONTA\\datos";
    QTest::newRow("only backslashes") << "\\\\" << "";
    QTest::newRow("missing name") << QString() << "";
}

void TestUNetResources::leadingBackslashesRemoved()
{
    QFETCH(QString, remoteName);
    QFETCH(QString, listed);

    TvlrFakeNetResourceProvider net;
    TNetResourceRecord server;
    server.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_SERVER;
    server.lpRemoteName = remoteName;
    net.Add(QString(), server);

    QStringList servers;
    ListarServidores(servers, nullptr, net);
    QCOMPARE(servers, QStringList{listed});
}

void TestUNetResources::batchesReadCompletely()
{
    TvlrFakeNetResourceProvider net;
    // Each fetch returns at most two records, so seven servers arrive in batches of 2, 2, 2 and 1.
    net.SetMaxBatch(2);
    net.AddContainer(QString(), QStringLiteral("GRUPO"));
    QStringList expected;
    for (int i = 1; i <= 7; ++i) {
        net.AddServer(QStringLiteral("GRUPO"), QStringLiteral("PC%1").arg(i));
        expected << QStringLiteral("PC%1").arg(i);
    }

    QStringList servers;
    ListarServidores(servers, nullptr, net);

    QCOMPARE(servers, expected);
    // Top: one batch; group: four batches. Each batch is a size query and a fetch, and each
    // level ends with one more pair that finds nothing.
    QCOMPARE(net.EnumCallCount(), 2 * (1 + 1) + 2 * (4 + 1));
    QCOMPARE(net.OpenHandleCount(), 0);
}

void TestUNetResources::failuresEndOnlyTheirLevel_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("failingCall"); // -1: the open call fails
    QTest::addColumn<uint>("code");
    QTest::addColumn<QStringList>("expected");

    const QStringList all{"S1", "S2", "S3", "S4", "S5", "T1", "ARRIBA"};
    // failingCall counts enum calls on that container from 0: even calls are size queries and odd
    // calls are fetches. For GRUPO1 (five servers, batch 2), call 1 fetches S1 and S2 and call 3
    // fetches S3 and S4. When the open or the first query or fetch fails, only GRUPO1 is lost; T1
    // and ARRIBA are still listed.
    QTest::newRow("open of a workgroup") << "GRUPO1" << -1 << 1222u << QStringList{"T1", "ARRIBA"};
    QTest::newRow("first size query") << "GRUPO1" << 0 << 5u << QStringList{"T1", "ARRIBA"};
    QTest::newRow("first fetch") << "GRUPO1" << 1 << 259u << QStringList{"T1", "ARRIBA"};
    // The size query inside the loop is not checked; the fetch that follows decides.
    QTest::newRow("later size query") << "GRUPO1" << 2 << 5u << all;
    QTest::newRow("later fetch keeps earlier batches")
        << "GRUPO1" << 3 << 5u << QStringList{"S1", "S2", "T1", "ARRIBA"};
    // As the row name says, code 234 on the first fetch does not end the level, so every server is
    // listed.
    QTest::newRow("more data is not a failure") << "GRUPO1" << 1 << 234u << all;
    // When the top level fails there is nothing left to walk: the top holds GRUPO1 and GRUPO2 in
    // its first batch and ARRIBA in its second, and all of them are lost.
    QTest::newRow("open of the top") << "" << -1 << 1222u << QStringList{};
    QTest::newRow("fetch at the top") << "" << 1 << 1222u << QStringList{};
}

void TestUNetResources::failuresEndOnlyTheirLevel()
{
    QFETCH(QString, container);
    QFETCH(int, failingCall);
    QFETCH(uint, code);
    QFETCH(QStringList, expected);

    TvlrFakeNetResourceProvider net;
    net.SetMaxBatch(2);
    net.AddContainer(QString(), QStringLiteral("GRUPO1"));
    net.AddContainer(QString(), QStringLiteral("GRUPO2"));
    net.AddServer(QString(), QStringLiteral("ARRIBA"));
    for (int i = 1; i <= 5; ++i)
        net.AddServer(QStringLiteral("GRUPO1"), QStringLiteral("S%1").arg(i));
    net.AddServer(QStringLiteral("GRUPO2"), QStringLiteral("T1"));
    if (failingCall < 0)
        net.FailOpen(container, code);
    else
        net.FailEnum(container, failingCall, code);

    QStringList servers;
    ListarServidores(servers, nullptr, net);

    QCOMPARE(servers, expected);
    // Levels that fail part-way still close their handles.
    QCOMPARE(net.OpenHandleCount(), 0);
}

void TestUNetResources::enumerarRecursosRecords()
{
    TvlrFakeNetResourceProvider net;
    TNetResourceRecord full;
    full.dwScope = 2;
    full.dwType = 1;
    full.dwDisplayType = 3;
    full.dwUsage = 1;
    full.lpLocalName = QStringLiteral("Z:");
    full.lpRemoteName = QStringLiteral("\\\\CONTA\\datos");
    full.lpComment = QStringLiteral("Datos de contabilidad");
    full.lpProvider = QStringLiteral("Red");
    net.Add(QString(), full);
    TNetResourceRecord bare;
    bare.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_SERVER;
    net.Add(QString(), bare);

    TListaNetRes list;
    // A pre-existing entry stays at the front; EnumerarRecursos appends after it.
    list.append({QStringLiteral("previo"), nullptr});
    EnumerarRecursos(list, nullptr, net);

    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0).first, QStringLiteral("previo"));
    const TNetResA &first = *list.at(1).second;
    QCOMPARE(list.at(1).first, full.lpRemoteName);
    QCOMPARE(first.dwScope, 2u);
    QCOMPARE(first.dwType, 1u);
    QCOMPARE(first.dwDisplayType, 3u);
    QCOMPARE(first.dwUsage, 1u);
    QCOMPARE(first.lpLocalName, full.lpLocalName);
    QCOMPARE(first.lpRemoteName, full.lpRemoteName);
    QCOMPARE(first.lpComment, full.lpComment);
    QCOMPARE(first.lpProvider, full.lpProvider);
    // With no parent given, the copied records have no owner.
    QVERIFY(!first.NetResOwner);

    const TNetResA &second = *list.at(2).second;
    // Fields that were never set come back empty but not null.
    for (const QString *text : {&second.lpLocalName, &second.lpRemoteName, &second.lpComment, &second.lpProvider}) {
        QVERIFY(!text->isNull());
        QVERIFY(text->isEmpty());
    }
}

void TestUNetResources::walkBelowGivenParent()
{
    TvlrFakeNetResourceProvider net;
    net.AddServer(QStringLiteral("GRUPO"), QStringLiteral("PC1"));
    net.AddContainer(QStringLiteral("GRUPO"), QStringLiteral("SUBGRUPO"));
    net.AddServer(QStringLiteral("SUBGRUPO"), QStringLiteral("PC2"));
    net.AddServer(QString(), QStringLiteral("FUERA"));

    // The parent is shared: each entry EnumerarRecursos makes from its children points back to it
    // through NetResOwner.
    auto parent = std::make_shared<TNetResA>();
    parent->dwScope = 2;
    parent->dwType = 0;
    parent->dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_DOMAIN;
    parent->dwUsage = NetRes::RESOURCEUSAGE_CONTAINER;
    parent->lpLocalName = QStringLiteral("L");
    parent->lpRemoteName = QStringLiteral("GRUPO");
    parent->lpComment = QStringLiteral("Grupo de trabajo");
    parent->lpProvider = QStringLiteral("Red");

    TListaNetRes list;
    EnumerarRecursos(list, parent, net);
    // EnumerarRecursos reads one level only: its two entries are PC1 and the SUBGRUPO record,
    // while ListarServidores below goes down into SUBGRUPO; FUERA, at the top, is never reached.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(1).second->NetResOwner, TNetResAPtr(parent));

    // The container record handed to the provider carries all of the parent's values.
    const TNetResourceRecord passed = net.ContainerRecords().constFirst();
    QCOMPARE(passed, (TNetResourceRecord{2, 0, NetRes::RESOURCEDISPLAYTYPE_DOMAIN, NetRes::RESOURCEUSAGE_CONTAINER,
                                         "L", "GRUPO", "Grupo de trabajo", "Red"}));

    QStringList servers;
    ListarServidores(servers, parent, net);
    QCOMPARE(servers, (QStringList{"PC1", "PC2"}));
}

void TestUNetResources::endlessMoreDataEnds()
{
    TEndlessProvider endless;
    QStringList servers;
    ListarServidores(servers, nullptr, endless);
    QVERIFY(servers.isEmpty());
    // Even when the walk gives up, the one open handle is closed exactly once.
    QCOMPARE(endless.Closed, 1);
    QVERIFY(endless.Calls < 100);
}

void TestUNetResources::processWideProvider()
{
    auto fake = std::make_unique<TvlrFakeNetResourceProvider>();
    fake->AddServer(QString(), QStringLiteral("DESDE_FALSO"));
    // ListarServidores without a provider argument uses this process-wide one.
    SetNetResourceProvider(std::move(fake));

    QStringList servers;
    ListarServidores(servers);
    QCOMPARE(servers, QStringList{"DESDE_FALSO"});

    SetNetResourceProvider(nullptr);
    // Each walk gets a Samba browser of its own.
    const std::shared_ptr<INetResourceProvider> first = NetResourceProvider();
    const std::shared_ptr<INetResourceProvider> second = NetResourceProvider();
    QVERIFY(dynamic_cast<TvlrSmbNetResourceProvider *>(first.get()));
    QVERIFY(first != second);
}

void TestUNetResources::backgroundWalkDeliversOnReceiverThread()
{
    auto gate = std::make_shared<TGate>();
    // Once net.reset() runs below, the walk is the only owner of the provider; its thread stays
    // inside the top-level OpenEnum until the gate opens.
    auto net = std::make_shared<TGatedProvider>(gate, std::make_shared<std::atomic<int>>(0));
    buildTypicalTree(*net);
    QObject receptor;
    QStringList received;
    QThread *deliveredOn = nullptr;
    {
        TBusquedaServidores walk(&receptor, [&](const QStringList &aServers) {
            received = aServers;
            deliveredOn = QThread::currentThread();
        }, net);
        net.reset();
        QVERIFY(walk.EnCurso());
        // After 50 ms with the gate shut, the walk must still be running and must not have
        // delivered anything.
        QTest::qWait(50);
        QVERIFY(walk.EnCurso());
        QVERIFY(received.isEmpty());

        gate->Open();
        QTRY_VERIFY(!walk.EnCurso());
        QCOMPARE(received, (QStringList{"CAJA1", "CONTA", "BODEGA"}));
        // The callback runs on the receiver's thread, not on the walk's thread.
        QCOMPARE(deliveredOn, receptor.thread());
    }
    // The walk object was destroyed at the end of the block; its thread may still be ending, so
    // the test waits for it.
    waitForWalkThreads();
}

void TestUNetResources::namesDroppedOnceNobodyWaits_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancelled") << QStringLiteral("cancel");
    QTest::newRow("walk object destroyed") << QStringLiteral("walk");
    QTest::newRow("receiver destroyed") << QStringLiteral("receiver");
    QTest::newRow("receiver destroyed after the names were posted") << QStringLiteral("posted");
}

void TestUNetResources::namesDroppedOnceNobodyWaits()
{
    QFETCH(QString, how);
    auto gate = std::make_shared<TGate>();
    auto net = std::make_shared<TGatedProvider>(gate, std::make_shared<std::atomic<int>>(0));
    buildTypicalTree(*net);
    // Heap objects, so that a call reaching them after they are gone shows under the sanitizers.
    auto receptor = std::make_unique<QObject>();
    auto calls = std::make_shared<int>(0);
    // The callback only counts its calls; the test passes only if that count stays 0.
    auto walk = std::make_unique<TBusquedaServidores>(receptor.get(), [calls](const QStringList &) { ++*calls; }, net);
    net.reset();

    // The walk is abandoned while it is still held at the gate, in one of three ways: by
    // cancelling it, by destroying the walk object, or by destroying the receiver. The "posted"
    // row abandons nothing here.
    if (how == QLatin1String("cancel"))
        walk->Cancelar();
    else if (how == QLatin1String("walk"))
        walk.reset();
    else if (how == QLatin1String("receiver"))
        receptor.reset();
    gate->Open();
    if (how == QLatin1String("posted")) {
        // No events run while waiting: the names are posted, not delivered, when the receiver goes.
        for (int i = 0; i < 1000 && TBusquedaServidores::HilosActivos() > 0; ++i)
            QThread::msleep(10);
        QCOMPARE(TBusquedaServidores::HilosActivos(), 0);
        receptor.reset();
    }
    waitForWalkThreads();
    // Runs any delivery still queued, so that a call which should have been dropped would show up
    // in the count.
    QCoreApplication::sendPostedEvents();
    QTest::qWait(20);
    QCOMPARE(*calls, 0);
    // A cancelled walk reports that it is no longer running.
    if (how == QLatin1String("cancel"))
        QVERIFY(!walk->EnCurso());
}

void TestUNetResources::walksShareASetProviderOneCallAtATime()
{
    auto gate = std::make_shared<TGate>();
    auto mostInside = std::make_shared<std::atomic<int>>(0);
    auto net = std::make_unique<TGatedProvider>(gate, mostInside);
    buildTypicalTree(*net);
    // The provider becomes process-wide, and walks created without a provider argument use it.
    SetNetResourceProvider(std::move(net));

    QObject receptor;
    QList<QStringList> received;
    std::vector<std::unique_ptr<TBusquedaServidores>> walks;
    for (int i = 0; i < 3; ++i)
        walks.push_back(std::make_unique<TBusquedaServidores>(
            &receptor, [&](const QStringList &aServers) { received << aServers; }));
    // Replacing the provider leaves the walks their own share of the old one.
    SetNetResourceProvider(nullptr);
    gate->Open();
    QTRY_COMPARE(received.size(), 3);
    for (const QStringList &servers : std::as_const(received))
        QCOMPARE(servers, (QStringList{"CAJA1", "CONTA", "BODEGA"}));
    // A maximum of 1 shows that three walks sharing one provider never called OpenEnum at the same
    // time.
    QCOMPARE(mostInside->load(), 1);
    // The walks are destroyed before waiting for their threads.
    walks.clear();
    waitForWalkThreads();
}

void TestUNetResources::waitingWalkBeginsOnlyWhenTold()
{
    auto gate = std::make_shared<TGate>();
    gate->Open();
    auto net = std::make_shared<TGatedProvider>(gate, std::make_shared<std::atomic<int>>(0));
    buildTypicalTree(*net);
    QObject receptor;
    QStringList received;
    {
        // The last argument makes the walk wait; the gate is already open, so only Comenzar holds
        // it back, and until then it counts as running without calling OpenEnum.
        TBusquedaServidores walk(&receptor, [&](const QStringList &aServers) { received = aServers; }, net, true);
        QTest::qWait(50);
        QCOMPARE(net->Opens.load(), 0);
        QVERIFY(walk.EnCurso());
        walk.Comenzar();
        QTRY_VERIFY(!walk.EnCurso());
        QCOMPARE(received, (QStringList{"CAJA1", "CONTA", "BODEGA"}));
    }
    waitForWalkThreads();

    // Cancelled while waiting: the thread ends without going to the network.
    const int opens = net->Opens.load();
    {
        // Destroyed without ever being started: the Opens count below stays the same, and QFAIL
        // catches any names delivered anyway.
        TBusquedaServidores walk(&receptor, [&](const QStringList &) { QFAIL("names after cancelling"); }, net, true);
    }
    waitForWalkThreads();
    QCOMPARE(net->Opens.load(), opens);
}

QTEST_GUILESS_MAIN(TestUNetResources)
#include "tst_unetresources.moc"

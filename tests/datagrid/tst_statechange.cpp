/*
 * Checks TvlrStateChange, which reports a dataset's state changes through OnStateChange,
 * OnDetectaEdit and OnDetectaInsert once it has a data link. Loaded makes the link and binds it to
 * the data source set before it. A data source set afterwards is stored but not bound, and at
 * design time no link is made. Fixture builds a two-row in-memory dataset behind a data source and
 * points all three handlers at a log, so each test compares that log with the events it expects.
 */
#include "DataSetMemVlr.h"
#include "StateChangeVlr.h"

#include <QtTest>

#include <memory>

namespace {

struct Fixture
{
    TMemDataSet dataSet;
    // Held by unique_ptr so destroyedDataSourceIsCleared can destroy the source while the notifier
    // lives. Members are destroyed in reverse order, so the notifier and the source go before the
    // dataset they refer to.
    std::unique_ptr<TDataSource> source = std::make_unique<TDataSource>();
    TvlrStateChange notifier;
    QStringList log;

    Fixture()
    {
        dataSet.AddField(QStringLiteral("CLAVE"), ftInteger);
        dataSet.AddField(QStringLiteral("NOMBRE"), ftString, 20);
        dataSet.SetRows({{1, QStringLiteral("uno")}, {2, QStringLiteral("dos")}});
        source->SetDataSet(&dataSet);
        // Logs the dataset's state as a number at the moment the event fires.
        notifier.OnStateChange = [this](TDataLink *) { log << QStringLiteral("state:%1").arg(dataSet.State()); };
        notifier.OnDetectaEdit = [this](TDataLink *) { log << QStringLiteral("edit"); };
        notifier.OnDetectaInsert = [this](TDataLink *) { log << QStringLiteral("insert"); };
    }
};

} // namespace

class TestStateChange : public QObject
{
    Q_OBJECT

private slots:
    void eventsFollowTheDataSet_data();
    void eventsFollowTheDataSet();
    void noDataSourceAtLoadNeverFires();
    void designTimeGetsNoLink();
    void destroyedDataSourceIsCleared();
    void laterDataSourceDoesNotRebind();
    void senderIsTheDataLink();
};

void TestStateChange::eventsFollowTheDataSet_data()
{
    // steps is a space-separated list of dataset operations, applied in order to the fixture's
    // dataset.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("expected");

    // Steps run after the dataset is opened; only what the last step produced is compared.
    QTest::newRow("open") << "open" << QStringList{"state:1"};
    // The edit handler fires before the state change it belongs to, and the insert handler does
    // the same.
    QTest::newRow("edit") << "open edit" << QStringList{"edit", "state:2"};
    QTest::newRow("post back to browse") << "open edit set post" << QStringList{"state:1"};
    QTest::newRow("cancel an edit") << "open edit cancel" << QStringList{"state:1"};
    QTest::newRow("insert") << "open insert" << QStringList{"insert", "state:3"};
    QTest::newRow("append then post") << "open append set post" << QStringList{"state:1"};
    // Moving to another record or changing a field value leaves the state alone, so nothing is
    // logged.
    QTest::newRow("scrolling is no state change") << "open next" << QStringList{};
    QTest::newRow("a field change is no state change") << "open edit set" << QStringList{};
    QTest::newRow("close") << "open close" << QStringList{"state:0"};
}

void TestStateChange::eventsFollowTheDataSet()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, expected);

    Fixture f;
    f.notifier.SetDataSource(f.source.get());
    // Loaded runs after SetDataSource here, which is the order that binds the link.
    f.notifier.Loaded();
    for (const QString &step : steps.split(u' ')) {
        // Clearing before each step leaves in the log only what the last step produced.
        f.log.clear();
        if (step == u"open")
            f.dataSet.Open();
        else if (step == u"edit")
            f.dataSet.Edit();
        else if (step == u"insert")
            f.dataSet.Insert();
        else if (step == u"append")
            f.dataSet.Append();
        else if (step == u"set")
            f.dataSet.FieldByName(QStringLiteral("NOMBRE"))->SetValue(QStringLiteral("otro"));
        else if (step == u"post")
            f.dataSet.Post();
        else if (step == u"cancel")
            f.dataSet.Cancel();
        else if (step == u"next")
            f.dataSet.Next();
        else if (step == u"close")
            f.dataSet.Close();
    }
    QCOMPARE(f.log, expected);
}

void TestStateChange::noDataSourceAtLoadNeverFires()
{
    Fixture f;
    // Loaded without a data source still makes a link, bound to none.
    f.notifier.Loaded();
    QVERIFY(f.notifier.DataLink());
    QVERIFY(!f.notifier.DataLink()->DataSource());
    // Named afterwards: stored, but the link stays bound to nothing.
    f.notifier.SetDataSource(f.source.get());
    QCOMPARE(f.notifier.DataSource(), f.source.get());
    f.dataSet.Open();
    f.dataSet.Edit();
    QVERIFY(f.log.isEmpty());
}

void TestStateChange::designTimeGetsNoLink()
{
    Fixture f;
    // In design mode Loaded makes no link, so nothing can report.
    f.notifier.SetDesigning(true);
    f.notifier.SetDataSource(f.source.get());
    f.notifier.Loaded();
    QVERIFY(!f.notifier.DataLink());
    f.dataSet.Open();
    f.dataSet.Edit();
    QVERIFY(f.log.isEmpty());
}

void TestStateChange::destroyedDataSourceIsCleared()
{
    Fixture f;
    f.notifier.SetDataSource(f.source.get());
    f.notifier.Loaded();
    f.dataSet.Open();
    QCOMPARE(f.log, QStringList{"state:1"});
    // Destroying the data source clears the notifier's reference to it and ends the events.
    f.source.reset();
    QVERIFY(!f.notifier.DataSource());
    f.log.clear();
    f.dataSet.Edit();
    f.dataSet.Post();
    QVERIFY(f.log.isEmpty());
}

void TestStateChange::laterDataSourceDoesNotRebind()
{
    Fixture f;
    f.notifier.SetDataSource(f.source.get());
    f.notifier.Loaded();

    TMemDataSet other;
    other.AddField(QStringLiteral("X"), ftInteger);
    other.SetRows({{7}});
    TDataSource otherSource;
    otherSource.SetDataSet(&other);
    // Set after Loaded, so the link keeps its first data source and the other dataset's changes go
    // unheard.
    f.notifier.SetDataSource(&otherSource);

    other.Open();
    other.Edit();
    QVERIFY(f.log.isEmpty());
    // The bound data source still reports, and its own dataset's state is the one read.
    f.dataSet.Open();
    f.dataSet.Insert();
    QCOMPARE(f.log, (QStringList{"state:1", "insert", "state:3"}));
}

// Every handler is given the notifier's own data link as its sender; the casts give QCOMPARE the
// same pointer type on both sides.
void TestStateChange::senderIsTheDataLink()
{
    Fixture f;
    f.notifier.SetDataSource(f.source.get());
    f.notifier.Loaded();
    TDataLink *seenEdit = nullptr;
    TDataLink *seenState = nullptr;
    f.notifier.OnDetectaEdit = [&](TDataLink *aSender) { seenEdit = aSender; };
    f.notifier.OnStateChange = [&](TDataLink *aSender) { seenState = aSender; };
    f.dataSet.Open();
    f.dataSet.Edit();
    QCOMPARE(seenEdit, static_cast<TDataLink *>(f.notifier.DataLink()));
    QCOMPARE(seenState, static_cast<TDataLink *>(f.notifier.DataLink()));
}

QTEST_GUILESS_MAIN(TestStateChange)
#include "tst_statechange.moc"

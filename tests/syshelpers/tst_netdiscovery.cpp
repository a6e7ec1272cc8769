// The walk over real announcers, in a network of namespaces netlab.sh builds for each row.
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

struct TLab
{
    int ExitCode = -1;
    qint64 ElapsedMs = -1;
    QStringList Tree;
    QStringList Names;
    QString Errors;
};

TLab runLab(const QString &aScenario, const QStringList &aProviders)
{
    QProcess process;
    process.start(QStringLiteral(NETLAB_SCRIPT),
                  QStringList{aScenario, QStringLiteral(DISCOVERY_PROBE)} + aProviders);
    TLab lab;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return lab;
    }
    lab.ExitCode = process.exitCode();
    lab.Errors = QString::fromUtf8(process.readAllStandardError());
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"elapsed "))
            lab.ElapsedMs = line.mid(8).toLongLong();
        else if (line.startsWith(u"tree "))
            lab.Tree.append(line.mid(5));
        else if (line.startsWith(u"name "))
            lab.Names.append(line.mid(5));
    }
    return lab;
}

// The slowest provider's budget: the WS-Discovery probe with its metadata; then a margin for a
// loaded machine.
constexpr qint64 kPresupuestoMs = 3000 + 1500;

} // namespace

class TestNetDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void walk_data();
    void walk();
    void hostileAnswersAreBounded();
};

void TestNetDiscovery::walk_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("providers");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("tree");

    QTest::newRow("wsdd") << "wsdd" << QStringList{"wsd"} << QStringList{"ALFA", "BETA"}
                          << QStringList{"wsd - WS-Discovery", "wsd WS-Discovery OFICINA", "wsd OFICINA \\\\ALFA",
                                         "wsd OFICINA \\\\BETA"};
    QTest::newRow("avahi") << "avahi,desktop" << QStringList{"dnssd"} << QStringList{"delta", "gamma"}
                           << QStringList{"dnssd - DNS-SD", "dnssd DNS-SD local", "dnssd local \\\\delta",
                                          "dnssd local \\\\gamma"};
    // Debian's Samba answers NetBIOS browse queries, but the browse list needs SMB1, which it
    // refuses: the SMB browse alone finds nothing there.
    QTest::newRow("samba") << "samba" << QStringList{"smb"} << QStringList{} << QStringList{};
    // alfa announces itself both ways: WS-Discovery gives it first, so DNS-SD's alfa is left out.
    QTest::newRow("all at once") << "wsdd,avahi,samba,alfa-mdns,desktop" << QStringList{"smb", "wsd", "dnssd"}
                                 << QStringList{"ALFA", "BETA", "delta", "gamma"}
                                 << QStringList{"wsd OFICINA \\\\ALFA", "dnssd local \\\\alfa"};
    QTest::newRow("silent") << "desktop" << QStringList{"smb", "wsd", "dnssd"} << QStringList{} << QStringList{};
}

void TestNetDiscovery::walk()
{
    QFETCH(QString, scenario);
    QFETCH(QStringList, providers);
    QFETCH(QStringList, names);
    QFETCH(QStringList, tree);

    const TLab lab = runLab(scenario, providers);
    if (lab.ExitCode == 77)
        QSKIP(qPrintable(lab.Errors.trimmed()));
    QVERIFY2(lab.ExitCode == 0, qPrintable(lab.Errors));
    QCOMPARE(lab.Names, names);
    for (const QString &line : tree)
        QVERIFY2(lab.Tree.contains(line), qPrintable(line + QStringLiteral(" not in\n") + lab.Tree.join(u'\n')));
    qInfo("walk took %lld ms", lab.ElapsedMs);
    QVERIFY2(lab.ElapsedMs >= 0 && lab.ElapsedMs <= kPresupuestoMs, qPrintable(QString::number(lab.ElapsedMs)));
}

// Oversized, deeply nested and malformed answers, metadata that never comes and a flood of
// computers, all at once: the honest computer among them is still listed, none of the broken ones
// is, the list stays bounded and the walk ends within its budget.
void TestNetDiscovery::hostileAnswersAreBounded()
{
    const TLab lab = runLab(QStringLiteral("hostile-all"), {QStringLiteral("wsd")});
    if (lab.ExitCode == 77)
        QSKIP(qPrintable(lab.Errors.trimmed()));
    QVERIFY2(lab.ExitCode == 0, qPrintable(lab.Errors));
    QVERIFY(lab.Names.contains(QStringLiteral("LEGITIMO")));
    QVERIFY2(lab.Names.size() <= 256, qPrintable(QString::number(lab.Names.size())));
    const QRegularExpression flood(QStringLiteral("^(LEGITIMO|EQUIPO\\d{4})$"));
    for (const QString &name : lab.Names)
        QVERIFY2(flood.match(name).hasMatch(), qPrintable(name));
    QVERIFY2(lab.ElapsedMs >= 0 && lab.ElapsedMs <= kPresupuestoMs, qPrintable(QString::number(lab.ElapsedMs)));
}

QTEST_GUILESS_MAIN(TestNetDiscovery)
#include "tst_netdiscovery.moc"

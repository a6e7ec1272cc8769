/*
 * Checks the rule that turns a host name into a computer name, the live value for this machine,
 * and the process-wide source that ComputerName() reads. The rule_data rows show
 * ComputerNameFromHostName dropping everything from the first dot, upper-casing the rest and
 * giving no name when nothing is left or more than fifteen UTF-16 units remain. processWideSource
 * installs fixed sources, then passes null, after which ComputerName() again agrees with a fresh
 * TvlrSystemComputerName.
 */
#include "ComputerName.h"

#include <QTest>

#include <climits>
#include <unistd.h>

class TestComputerName : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void thisMachine();
    void processWideSource();
};

void TestComputerName::rule_data()
{
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("name"); // null: no name

    QTest::newRow("lower case") << "caja1" << "CAJA1";
    QTest::newRow("domain part dropped") << "conta.oficina.local" << "CONTA";
    QTest::newRow("fifteen units fit") << "abcdefghijklmno" << "ABCDEFGHIJKLMNO";
    // The limit applies to the host part only: sixteen units give no name, while the next row
    // shows that a long domain does not count.
    QTest::newRow("sixteen units do not") << "abcdefghijklmnop" << QString();
    QTest::newRow("long domain, short host") << "pc.un-dominio-muy-largo.example" << "PC";
    QTest::newRow("hyphen kept") << "srv-datos" << "SRV-DATOS";
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("only a domain") << ".local" << QString();
}

void TestComputerName::rule()
{
    QFETCH(QString, hostName);
    QFETCH(QString, name);

    const std::optional<QString> result = ComputerNameFromHostName(hostName);
    if (name.isNull())
        QVERIFY(!result.has_value());
    else
        QCOMPARE(result.value_or(QStringLiteral("<none>")), name);
}

void TestComputerName::thisMachine()
{
    char host[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the buffer keeps its last zero byte untouched, so the name stays
    // terminated even if gethostname truncates it.
    QCOMPARE(gethostname(host, sizeof host - 1), 0);
    QCOMPARE(ComputerName(), ComputerNameFromHostName(QString::fromLocal8Bit(host)));
}

void TestComputerName::processWideSource()
{
    SetComputerNameSource(std::make_unique<TvlrFixedComputerName>(QStringLiteral("CAJA1")));
    QCOMPARE(ComputerName(), std::optional<QString>(QStringLiteral("CAJA1")));
    SetComputerNameSource(std::make_unique<TvlrFixedComputerName>(std::nullopt));
    QVERIFY(!ComputerName().has_value());
    SetComputerNameSource(nullptr);
    QCOMPARE(ComputerName(), TvlrSystemComputerName().ComputerName());
}

QTEST_GUILESS_MAIN(TestComputerName)
#include "tst_computername.moc"

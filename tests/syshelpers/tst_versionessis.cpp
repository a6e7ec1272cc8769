/*
 * Tests the module-version helpers: the embedded version text, its loading into the process-wide
 * globals by CargarVersiones, the key reader LeerVersion over an in-memory INI text, and the
 * number-to-text FormatearVersion. CargarVersiones overwrites globals that every test in the
 * process shares. For that reason initTestCase copies them before anything else runs, and
 * valuesAreZeroBeforeLoading checks the copy rather than the live values. The loading tests may
 * then run in any order. Each data-driven function reads its rows through QFETCH, one run per row.
 */
#include "MessageTexts.h"
#include "VersionesSis.h"

#include <QRegularExpression>
#include <QTest>

class TestVersionesSis : public QObject
{
    Q_OBJECT

private:
    // The process's values as they were before any test ran: initTestCase runs first whichever
    // functions are picked and in whatever order.
    qint32 FAnioAlEmpezar = -1;
    qint32 FEscalamientoAlEmpezar = -1;
    TTablaVersiones FVersionesAlEmpezar;

private slots:
    void initTestCase();
    void valuesAreZeroBeforeLoading();
    void embeddedTextLayout();
    void cargarVersionesPublishes();
    void cargarVersionesFillsTable();
    void leerVersionRules_data();
    void leerVersionRules();
    void iniReaderRules();
    void leerVersionFromEmbeddedText();
    void formatearVersion_data();
    void formatearVersion();
};

// The assignment copies the whole table, so later loads into Versiones do not change the snapshot.
void TestVersionesSis::initTestCase()
{
    FAnioAlEmpezar = AnioVersion;
    FEscalamientoAlEmpezar = EscalamientoAnioVersion;
    FVersionesAlEmpezar = Versiones;
}

// A default-constructed TVersionModulo is the blank entry, with number 0 and an empty suffix.
// Every slot of the unloaded table must equal it.
void TestVersionesSis::valuesAreZeroBeforeLoading()
{
    QCOMPARE(FAnioAlEmpezar, 0);
    QCOMPARE(FEscalamientoAlEmpezar, 0);
    for (const TVersionModulo &entry : FVersionesAlEmpezar)
        QCOMPARE(entry, TVersionModulo());
}

// Expected layout: one header line, then 34 module lines of the form CODE=number, each with one
// trailing space. Every line ends in CRLF, and the whole text is 405 characters.
void TestVersionesSis::embeddedTextLayout()
{
    const QString text = TextoVersionesEmbebido();
    QCOMPARE(text.size(), 405);
    QVERIFY(text.endsWith(QStringLiteral("\r\n")));

    // The text ends with CRLF, so splitting leaves an empty last element. Removing it leaves 35
    // lines: the header plus 34 module lines.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), 35);
    QCOMPARE(lines.takeFirst(), QStringLiteral("[Versiones] "));
    // This matches an LF without a CR before it, or a CR without an LF after it. A match means
    // some line break is not CRLF.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[^\r]\n|\r[^\n]"))));

    // Two to five ASCII letters, an equals sign, digits, and exactly one space before the end of
    // the line.
    const QRegularExpression moduleLine(QStringLiteral("^([A-Za-z]{2,5})=([0-9]+) $"));
    QSet<QString> codes;
    QList<int> others;
    int common = 0;
    for (const QString &line : std::as_const(lines)) {
        const auto match = moduleLine.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        codes.insert(match.captured(1).toLower());
        const int number = match.captured(2).toInt();
        if (number == 72200)
            ++common;
        else
            others.append(number);
    }
    // The codes are lower-cased first, so 34 distinct codes means no two lines differ only in
    // case. Thirty lines share 72200 and the other four carry the listed numbers: 30 + 4 = 34.
    QCOMPARE(codes.size(), 34);
    QCOMPARE(common, 30);
    std::sort(others.begin(), others.end());
    QCOMPARE(others, (QList<int>{1362, 10002, 10005, 20900}));
}

void TestVersionesSis::cargarVersionesPublishes()
{
    // Both texts start out non-empty, so the checks below prove that CargarVersiones overwrites
    // them rather than leaving them.
    TextoVersion = QStringLiteral("sin cargar");
    TextoVersionAdicional = QStringLiteral("texto anterior");

    CargarVersiones();

    QCOMPARE(AnioVersion, 2026);
    QCOMPARE(EscalamientoAnioVersion, AnioVersion);
    QCOMPARE(VersionSistema, 0);
    // A system version of 0 gives "0.0.0", the same text that FormatearVersion(0) produces in the
    // data below.
    QCOMPARE(TextoVersion, QStringLiteral("0.0.0"));
    QVERIFY(TextoVersionAdicional.isEmpty());
}

void TestVersionesSis::cargarVersionesFillsTable()
{
    CargarVersiones();
    // The table is copied so the second load further down can be compared with the first.
    const TTablaVersiones first = Versiones;

    // The four fixed entries.
    QCOMPARE(Versiones[vmMotorDatos], (TVersionModulo{10020, QString()}));
    QCOMPARE(Versiones[vmEsquemaDatos], (TVersionModulo{10000, QString()}));
    QCOMPARE(Versiones[vmClienteDatos], (TVersionModulo{10001, QString()}));
    QCOMPARE(Versiones[vmEsquemaMinimo], (TVersionModulo{10000, QString()}));
    // The code without a line in the text.
    QCOMPARE(Versiones[vmBI], TVersionModulo());

    // The other 30 entries come from lines of the text.
    QList<int> numbers;
    // Indices below vmMotorDatos are taken to be the entries filled from the text. Each must have
    // a positive number and no suffix.
    for (int i = 0; i < vmMotorDatos; ++i) {
        QVERIFY2(Versiones[i].Numero > 0, qPrintable(QString::number(i)));
        QVERIFY(Versiones[i].Sufijo.isEmpty());
        numbers.append(Versiones[i].Numero);
    }
    // Of those 30 entries, 28 share 72200; the two exceptions are checked one by one.
    QCOMPARE(numbers.count(72200), 28);
    QCOMPARE(Versiones[vmKX].Numero, 10005);
    QCOMPARE(Versiones[vmCFD].Numero, 20900);
    QCOMPARE(FormatearVersion(Versiones[vmCON].Numero), QStringLiteral("7.22.0"));

    // A second load must give an identical table. Loading replaces the values and does not
    // accumulate or shift them.
    CargarVersiones();
    QCOMPARE(Versiones, first);
}

// Reading rules from the rows. An optional sign and a leading run of digits give the number, and
// blanks around the key and value are ignored. The suffix is the run of letters at the very end,
// which may include accented letters and letters outside the basic plane, or the word after a
// space. "1x2y" gives 1 and "y", because the digits stop at x. "7220a0" gives no suffix because it
// ends in a digit. In the overflow row, nine 9s make 999999999; one more 9 would make 9999999999,
// which is above 2147483647, so reading stops.
void TestVersionesSis::leerVersionRules_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("plain number") << "MOD=72200" << 72200 << "";
    QTest::newRow("letter suffix") << "MOD=72200b" << 72200 << "b";
    QTest::newRow("word suffix after space") << "MOD=72200 Beta" << 72200 << "Beta";
    QTest::newRow("no line") << "" << 0 << "";
    QTest::newRow("empty value") << "MOD=" << 0 << "";
    QTest::newRow("spaces around") << "  MOD  =   1362   " << 1362 << "";
    QTest::newRow("only letters") << "MOD=rc" << 0 << "rc";
    QTest::newRow("last character not a letter") << "MOD=7220a0" << 7220 << "";
    QTest::newRow("letters between and at the end") << "MOD=1x2y" << 1 << "y";
    QTest::newRow("accented letter") << "MOD=72200ñ" << 72200 << "ñ";
    QTest::newRow("letter outside the basic plane") << QStringLiteral("MOD=100\U0001D49C") << 100
                                                    << QStringLiteral("\U0001D49C");
    QTest::newRow("negative") << "MOD=-5" << -5 << "";
    QTest::newRow("plus sign") << "MOD=+7" << 7 << "";
    QTest::newRow("sign without digits") << "MOD=-" << 0 << "";
    QTest::newRow("overflow stops before the digit") << "MOD=99999999999" << 999999999 << "";
    QTest::newRow("largest") << "MOD=2147483647" << 2147483647 << "";
    QTest::newRow("digits after a letter") << "MOD=b72200" << 0 << "";
}

void TestVersionesSis::leerVersionRules()
{
    QFETCH(QString, line);
    QFETCH(int, number);
    QFETCH(QString, suffix);

    // The line sits inside a [Versiones] section and another key follows it. The value must
    // therefore stop at its own line's end.
    const TIniMemoria ini(QStringLiteral("[Versiones]\r\n") + line + QStringLiteral("\r\nOTRO=5\r\n"));
    const TVersionModulo version = LeerVersion(ini, QStringLiteral("MOD"));
    QCOMPARE(version.Numero, number);
    QCOMPARE(version.Sufijo, suffix);
}

// Rules shown here. A key before any section belongs to no section. Section headers are trimmed
// and matched without regard to case. Keys are matched without regard to case, and the first of
// two duplicates wins. LF alone and CR alone also end a line. A line starting with ";" is never a
// key, and a line without "=" is skipped. The checks on VTA show that LeerVersion reads only the
// Versiones section.
void TestVersionesSis::iniReaderRules()
{
    const TIniMemoria ini(QStringLiteral(
        "SUELTA=1\r\n"
        " [ versiones ] \r\n"
        "Con=10\n"
        "CON=20\r\n"
        "; COMENTARIO=30\r\n"
        "linea sin igual\r\n"
        "[Otra]\r\n"
        "VTA=40\r"
        "CR=50\n"));
    QCOMPARE(LeerVersion(ini, QStringLiteral("con")).Numero, 10);
    QCOMPARE(LeerVersion(ini, QStringLiteral("SUELTA")).Numero, 0);
    QCOMPARE(LeerVersion(ini, QStringLiteral("VTA")).Numero, 0);
    QCOMPARE(ini.ReadString(QStringLiteral("OTRA"), QStringLiteral("vta")), QStringLiteral("40"));
    QCOMPARE(ini.ReadString(QStringLiteral("OTRA"), QStringLiteral("cr")), QStringLiteral("50"));
    QCOMPARE(ini.ReadString(QStringLiteral("Versiones"), QStringLiteral("; COMENTARIO"), QStringLiteral("x")),
             QStringLiteral("x"));
}

void TestVersionesSis::leerVersionFromEmbeddedText()
{
    // The one-argument LeerVersion reads the embedded text. BI has no line there, so it gives the
    // blank entry.
    QCOMPARE(LeerVersion(QStringLiteral("con")), (TVersionModulo{72200, QString()}));
    QCOMPARE(LeerVersion(QStringLiteral("SU")), (TVersionModulo{1362, QString()}));
    QCOMPARE(LeerVersion(QStringLiteral("BI")), TVersionModulo());
}

// The number packs major × 10000 + minor × 100 + patch. For 1234567: 1234567/10000 = 123,
// (1234567/100) % 100 = 45 and 1234567 % 100 = 67. C++ division truncates toward zero, so -72201
// gives -7, -22 and -1, each part keeping the sign.
void TestVersionesSis::formatearVersion_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");

    QTest::newRow("release") << 72200 << "7.22.0";
    QTest::newRow("patch") << 10005 << "1.0.5";
    QTest::newRow("minor and patch") << 1362 << "0.13.62";
    QTest::newRow("zero") << 0 << "0.0.0";
    QTest::newRow("two-digit patch") << 10020 << "1.0.20";
    QTest::newRow("large major") << 1234567 << "123.45.67";
    QTest::newRow("negative truncates toward zero") << -72201 << "-7.-22.-1";
}

void TestVersionesSis::formatearVersion()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(FormatearVersion(number), text);
}

// This macro gives the test a QCoreApplication without a GUI. The moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestVersionesSis)
#include "tst_versionessis.moc"

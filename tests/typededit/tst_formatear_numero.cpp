// The number routine behind the typed edit, its reading of typed numbers and the typing rules'
// setters, without widgets.
#include "FormatSettings.h"
#include "NumFuncsVlr.h"
#include "TipoEditVlr.h"
#include "VlrError.h"

#include <QTest>

#include <cmath>
#include <cstdlib>

namespace {

// Values are written as text so that a long double gets exactly the number meant.
long double Numero(const QString &aTexto)
{
    // strtold also accepts "nan", "inf", "-inf" and "1e20", which the formatting rows rely on. The
    // null end pointer means trailing junk is not checked.
    return std::strtold(aTexto.toLatin1().constData(), nullptr);
}

// The process format with other separators for one test, put back afterwards.
struct TFormatoCambiado
{
    // The copy is taken by the member initializer, before the constructor body changes the
    // separators. The destructor assigns it back, so a failing QCOMPARE, which returns early,
    // still restores the process format.
    TFormatSettings Antes = FormatSettings();
    TFormatoCambiado(QChar aDecimal, QChar aMiles)
    {
        FormatSettings().DecimalSeparator = aDecimal;
        FormatSettings().ThousandSeparator = aMiles;
    }
    ~TFormatoCambiado() { FormatSettings() = Antes; }
};

} // namespace

class TstFormatearNumero : public QObject
{
    Q_OBJECT

private slots:
    void formatear_data();
    void formatear();
    void separadoresDelFormatoDelProceso_data();
    void separadoresDelFormatoDelProceso();
    void redondeoConPrecision_data();
    void redondeoConPrecision();
    void leerReal_data();
    void leerReal();
    void leerEntero_data();
    void leerEntero();
    void settersDeTipoEdit();
    void formaDelTipoEdit_data();
    void formaDelTipoEdit();
    void conversionFallidaDaElError();
};

// presentacion true gives the display form and false the editing form. digitos counts the integer
// and decimal digits together: 17 with 2 decimals leaves 15 integer digits, and 5 with 2 leaves 3.
// In the codes, N adds separators, F omits them, C blanks a zero, and J pads an integer with
// zeros.
void TstFormatearNumero::formatear_data()
{
    QTest::addColumn<bool>("presentacion");
    QTest::addColumn<int>("digitos");
    QTest::addColumn<int>("decimales");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<int>("minimo");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("esperado");

    // The edit's defaults: 15 integer digits, 2 decimals, at least 2 shown.
    QTest::newRow("display with separators") << true << 17 << 2 << "1234.5" << 2 << "N" << "1,234.50";
    QTest::newRow("editing drops trailing zeros") << false << 17 << 2 << "1234.5" << 2 << "N" << "1234.5";
    QTest::newRow("display zero") << true << 17 << 2 << "0" << 2 << "N" << "0.00";
    QTest::newRow("editing zero") << false << 17 << 2 << "0" << 2 << "N" << "0";
    QTest::newRow("display rounds to the decimals") << true << 17 << 2 << "1234.567" << 2 << "N" << "1,234.57";
    QTest::newRow("editing rounds to the decimals") << false << 17 << 2 << "1234.567" << 2 << "N" << "1234.57";
    QTest::newRow("editing whole number drops the point") << false << 17 << 2 << "12" << 2 << "N" << "12";
    QTest::newRow("display millions") << true << 17 << 2 << "1234567.891" << 2 << "N" << "1,234,567.89";
    QTest::newRow("display negative") << true << 17 << 2 << "-1234.5" << 2 << "N" << "-1,234.50";
    QTest::newRow("editing negative") << false << 17 << 2 << "-1234.5" << 2 << "N" << "-1234.5";

    // Minimum decimals: the decimals shown are those the value needs, at least the minimum, at
    // most the decimals.
    QTest::newRow("minimum 0, one decimal needed") << true << 17 << 2 << "1234.5" << 0 << "N" << "1,234.5";
    QTest::newRow("minimum 0, whole number") << true << 17 << 2 << "1234" << 0 << "N" << "1,234";
    QTest::newRow("minimum 1, whole number") << true << 17 << 2 << "1234" << 1 << "N" << "1,234.0";
    // The shown decimals are clamped to the range from minimo to decimales. A minimum of 5 with 2
    // decimals shows 2, and 1.1 with 8 decimals and a minimum of 2 shows 1.10.
    QTest::newRow("minimum above decimals") << true << 17 << 2 << "1.5" << 5 << "N" << "1.50";
    QTest::newRow("eight decimals, two needed") << true << 18 << 8 << "1.1" << 2 << "N" << "1.10";
    QTest::newRow("eight decimals, all needed") << true << 18 << 8 << "1.12345678" << 2 << "N" << "1.12345678";

    // Codes.
    QTest::newRow("F: no separators") << true << 17 << 2 << "1234.5" << 2 << "F" << "1234.50";
    QTest::newRow("C: zero is empty") << true << 17 << 2 << "0" << 2 << "NC" << "";
    QTest::newRow("C: other values shown") << true << 17 << 2 << "5" << 2 << "NC" << "5.00";
    // In display form, C also blanks 0.0000004, even though 8 decimals could show it. In editing
    // form only an exact zero is blank.
    QTest::newRow("C: zero at a millionth") << true << 18 << 8 << "0.0000004" << 0 << "NC" << "";
    QTest::newRow("without C that shows") << true << 18 << 8 << "0.0000004" << 0 << "N" << "0.0000004";
    QTest::newRow("C editing: only a true zero") << false << 18 << 8 << "0.0000004" << 0 << "NC" << "0.0000004";
    QTest::newRow("C editing zero") << false << 17 << 2 << "0" << 2 << "NC" << "";
    QTest::newRow("FC zero") << true << 17 << 2 << "0" << 2 << "FC" << "";
    QTest::newRow("lower-case code gives the editing form") << true << 17 << 2 << "1234.5" << 2 << "n" << "1234.5";
    QTest::newRow("empty code gives the editing form") << true << 17 << 2 << "1234.5" << 2 << "" << "1234.5";
    QTest::newRow("mixed case code is upper-cased") << true << 17 << 2 << "0" << 2 << "Nc" << "";

    // Zero-padded integers.
    QTest::newRow("J display") << true << 5 << 0 << "42" << 0 << "J" << "00042";
    QTest::newRow("J editing") << false << 5 << 0 << "42" << 0 << "J" << "42";
    QTest::newRow("J negative") << true << 5 << 0 << "-42" << 0 << "J" << "-00042";
    QTest::newRow("J full width") << true << 5 << 0 << "99999" << 0 << "J" << "99999";
    QTest::newRow("J too wide") << true << 5 << 0 << "100000" << 0 << "J" << "Error";
    QTest::newRow("J with decimals rounds") << true << 5 << 2 << "123.45" << 0 << "J" << "00123";
    QTest::newRow("J ignores C") << true << 5 << 0 << "0" << 0 << "JC" << "00000";

    // What does not fit the digits.
    QTest::newRow("3+2 digits, 1000") << true << 5 << 2 << "1000" << 2 << "N" << "Error";
    QTest::newRow("3+2 digits, largest") << true << 5 << 2 << "999.99" << 2 << "N" << "999.99";
    // 999.995 rounds to 1000.00, which needs four integer digits where 5 - 2 = 3 are allowed. The
    // display form therefore shows "Error".
    QTest::newRow("3+2 digits, rounds over") << true << 5 << 2 << "999.995" << 2 << "N" << "Error";
    QTest::newRow("3+2 digits, editing keeps it") << false << 5 << 2 << "1000" << 2 << "N" << "1000";
    QTest::newRow("negative rounded to the digits") << true << 5 << 2 << "-1234.56" << 2 << "N" << "-1,234.60";
    QTest::newRow("negative past the digits") << true << 5 << 2 << "-123456" << 2 << "N" << "Error";
    // The editing form never gives "Error". Whole numbers stay in plain digits even past the digit
    // count, up to 18 digits. -123456.7 comes out in scientific form with five significant digits.
    QTest::newRow("editing past the digits is scientific") << false << 5 << 2 << "-123456.7" << 2 << "N" << "-1.2346E5";
    QTest::newRow("editing huge value") << false << 17 << 2 << "1e20" << 2 << "N" << "1E20";
    QTest::newRow("editing integer keeps 18 digits") << false << 5 << 0 << "123456789012" << 0 << "N"
                                                     << "123456789012";
    QTest::newRow("18 digits, largest") << true << 18 << 0 << "999999999999999999" << 0 << "N"
                                        << "999,999,999,999,999,999";
    QTest::newRow("18 digits, one more") << true << 18 << 0 << "1e18" << 0 << "N" << "Error";
    QTest::newRow("record count") << true << 18 << 0 << "1234567" << 0 << "N" << "1,234,567";

    // Rounding a hair under the half, as the suite's comparisons do.
    QTest::newRow("2.675 rounds up") << true << 17 << 2 << "2.675" << 2 << "N" << "2.68";
    QTest::newRow("0.0049999995 rounds up") << true << 17 << 2 << "0.0049999995" << 2 << "N" << "0.01";
    QTest::newRow("0.004999 rounds down") << true << 17 << 2 << "0.004999" << 2 << "N" << "0.00";
    QTest::newRow("five decimals round at 0.4999") << true << 17 << 5 << "0.0000049991" << 2 << "N" << "0.00001";
    QTest::newRow("five decimals, under 0.4999") << true << 17 << 5 << "0.000004995" << 2 << "N" << "0.00";
    QTest::newRow("four decimals round at 0.499999") << true << 17 << 4 << "0.000049999" << 2 << "N" << "0.00";
    QTest::newRow("six decimals round at 0.499") << true << 17 << 6 << "0.0000004992" << 2 << "N" << "0.000001";
    QTest::newRow("negative rounds like positive") << false << 17 << 2 << "-2.675" << 2 << "N" << "-2.68";
    // -0.001 rounds to -0.00. The expected "0" means the sign of a rounded zero is dropped.
    QTest::newRow("tiny negative is no negative zero") << false << 17 << 2 << "-0.001" << 2 << "N" << "0";
    QTest::newRow("tiny negative display") << true << 17 << 2 << "-0.001" << 2 << "N" << "0.00";

    // Not numbers.
    QTest::newRow("NaN display") << true << 17 << 2 << "nan" << 2 << "N" << "Error";
    QTest::newRow("NaN editing") << false << 17 << 2 << "nan" << 2 << "N" << "";
    QTest::newRow("infinity display") << true << 17 << 2 << "inf" << 2 << "N" << "Error";
    QTest::newRow("infinity editing") << false << 17 << 2 << "-inf" << 2 << "N" << "";

    // Digits and decimals out of range are taken to the nearest end.
    QTest::newRow("no digits counts as one") << true << 0 << 0 << "7" << 0 << "N" << "7";
    QTest::newRow("negative decimals count as none") << false << 17 << -3 << "7.6" << 0 << "N" << "8";
}

void TstFormatearNumero::formatear()
{
    QFETCH(bool, presentacion);
    QFETCH(int, digitos);
    QFETCH(int, decimales);
    QFETCH(QString, valor);
    QFETCH(int, minimo);
    QFETCH(QString, codigo);
    QFETCH(QString, esperado);

    QCOMPARE(FormatearNumero(presentacion, digitos, decimales, Numero(valor), minimo, codigo), esperado);
}

void TstFormatearNumero::separadoresDelFormatoDelProceso_data()
{
    QTest::addColumn<bool>("presentacion");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("display") << true << "1234567.5" << "N" << "1.234.567,50";
    QTest::newRow("editing trims at the comma") << false << "1234.5" << "N" << "1234,5";
    QTest::newRow("editing whole number") << false << "12" << "N" << "12";
    QTest::newRow("display zero") << true << "0" << "N" << "0,00";
    QTest::newRow("F") << true << "1234.5" << "F" << "1234,50";
    QTest::newRow("scientific") << false << "1e20" << "N" << "1E20";
}

// Another process format (decimal comma, thousands point) is followed everywhere, the trimming of
// zeros included.
void TstFormatearNumero::separadoresDelFormatoDelProceso()
{
    QFETCH(bool, presentacion);
    QFETCH(QString, valor);
    QFETCH(QString, codigo);
    QFETCH(QString, esperado);

    // The comma format stays in force until the function returns, failed checks included. The
    // destructor then puts the previous format back.
    TFormatoCambiado coma(u',', u'.');
    QCOMPARE(FormatearNumero(presentacion, 17, 2, Numero(valor), 2, codigo), esperado);

    long double leido = 0;
    QVERIFY(TextoAReal(QStringLiteral("1234,5"), &leido));
    QCOMPARE(static_cast<double>(leido), 1234.5);
    // With a decimal comma, the point is not taken as a decimal point, so "1234.5" is rejected.
    QVERIFY(!TextoAReal(QStringLiteral("1234.5"), &leido));
}

void TstFormatearNumero::redondeoConPrecision_data()
{
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("paso");
    QTest::addColumn<QString>("esperado");

    // Rounding to a multiple of the step goes away from zero at the half, so -0.125 gives -0.13.
    // It uses the same under-the-half thresholds as the formatting rows: 0.49999995 of a 0.01 step
    // rounds up, while 0.4999 does not.
    QTest::newRow("half rounds up") << "0.125" << "0.01" << "0.13";
    QTest::newRow("a hair under half rounds up") << "0.0149999995" << "0.01" << "0.02";
    QTest::newRow("under the hair rounds down") << "0.014999" << "0.01" << "0.01";
    QTest::newRow("negative") << "-0.125" << "0.01" << "-0.13";
    QTest::newRow("whole step") << "7.5" << "1" << "8";
    QTest::newRow("small step threshold") << "0.0000049991" << "0.00001" << "0.00001";
    QTest::newRow("below small step threshold") << "0.0000049989" << "0.00001" << "0";
    QTest::newRow("tiny step threshold") << "0.0000004991" << "0.000001" << "0.000001";
    QTest::newRow("below tiny step threshold") << "0.0000004989" << "0.000001" << "0";
}

void TstFormatearNumero::redondeoConPrecision()
{
    QFETCH(QString, valor);
    QFETCH(QString, paso);
    QFETCH(QString, esperado);

    const long double resultado = RedondearConPrecision(Numero(valor), Numero(paso));
    // Values like 0.13 have no exact binary form, so the result is compared within 1e-15. On
    // failure, the message prints the result with 17 significant digits.
    QVERIFY2(std::fabs(resultado - Numero(esperado)) < 1e-15L,
             qPrintable(QString::number(static_cast<double>(resultado), 'g', 17)));
}

// TextoAReal accepts blanks around the number, a sign, a leading or trailing point, and an
// exponent. It rejects separators, a bare exponent, values out of long double range, "inf" and
// hexadecimal.
void TstFormatearNumero::leerReal_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("valido");
    QTest::addColumn<double>("valor");

    QTest::newRow("decimal") << "12.5" << true << 12.5;
    QTest::newRow("blanks around") << "  12.5 " << true << 12.5;
    QTest::newRow("minus") << "-3" << true << -3.0;
    QTest::newRow("plus") << "+3" << true << 3.0;
    QTest::newRow("trailing point") << "1." << true << 1.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("exponent") << "1E3" << true << 1000.0;
    QTest::newRow("negative exponent") << "25e-2" << true << 0.25;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << "  " << false << 0.0;
    QTest::newRow("minus alone") << "-" << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("thousands separator") << "1,234.5" << false << 0.0;
    QTest::newRow("letter") << "12a" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("bare exponent") << "1e" << false << 0.0;
    QTest::newRow("out of range") << "1e5000" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
}

void TstFormatearNumero::leerReal()
{
    QFETCH(QString, texto);
    QFETCH(bool, valido);
    QFETCH(double, valor);

    // The output is seeded with -99 so a rejected text can be shown to leave it untouched.
    long double leido = -99;
    QCOMPARE(TextoAReal(texto, &leido), valido);
    if (valido)
        QCOMPARE(static_cast<double>(leido), valor);
    else
        QCOMPARE(static_cast<double>(leido), -99.0);
}

// The whole qint64 range is accepted. One past either end is rejected rather than wrapped, and a
// decimal point is rejected even with a zero fraction.
void TstFormatearNumero::leerEntero_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("valido");
    QTest::addColumn<qint64>("valor");

    QTest::newRow("digits") << "42" << true << Q_INT64_C(42);
    QTest::newRow("negative") << "-42" << true << Q_INT64_C(-42);
    QTest::newRow("blanks around") << " 7 " << true << Q_INT64_C(7);
    QTest::newRow("beyond 32 bits") << "123456789012" << true << Q_INT64_C(123456789012);
    QTest::newRow("largest") << "9223372036854775807" << true << Q_INT64_C(9223372036854775807);
    QTest::newRow("smallest") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
    QTest::newRow("one past largest") << "9223372036854775808" << false << Q_INT64_C(0);
    QTest::newRow("one past smallest") << "-9223372036854775809" << false << Q_INT64_C(0);
    QTest::newRow("decimal") << "1.0" << false << Q_INT64_C(0);
    QTest::newRow("empty") << "" << false << Q_INT64_C(0);
    QTest::newRow("sign alone") << "+" << false << Q_INT64_C(0);
    QTest::newRow("letter") << "12a" << false << Q_INT64_C(0);
}

void TstFormatearNumero::leerEntero()
{
    QFETCH(QString, texto);
    QFETCH(bool, valido);
    QFETCH(qint64, valor);

    // As with the real-number reader, a failed read must leave the seed value in place.
    qint64 leido = -99;
    QCOMPARE(TextoAEntero(texto, &leido), valido);
    QCOMPARE(leido, valido ? valor : Q_INT64_C(-99));
}

void TstFormatearNumero::settersDeTipoEdit()
{
    TvlrTipoEdit tipo;
    QCOMPARE(tipo.teNumLongitud(), 15);
    QCOMPARE(tipo.teNumEscala(), 2);
    QCOMPARE(tipo.teNumEscalaMin(), 2);

    // teNumLongitud counts integer digits only, and the integer and decimal digits together are
    // held to at most 18. With 17 integer digits the decimals drop from 2 to 1. With 15 and a
    // request for 9 the decimals become 3, and with 10 they become 8. A length of 25 is taken down
    // to 18, leaving 0 decimals.
    tipo.SetteNumLongitud(17);
    QCOMPARE(tipo.teNumLongitud(), 17);
    QCOMPARE(tipo.teNumEscala(), 1);

    tipo.SetteNumLongitud(15);
    tipo.SetteNumEscala(9);
    QCOMPARE(tipo.teNumEscala(), 3);
    tipo.SetteNumLongitud(10);
    tipo.SetteNumEscala(9);
    QCOMPARE(tipo.teNumEscala(), 8);
    tipo.SetteNumEscala(-4);
    QCOMPARE(tipo.teNumEscala(), 0);

    tipo.SetteNumLongitud(0);
    QCOMPARE(tipo.teNumLongitud(), 1);
    tipo.SetteNumLongitud(25);
    QCOMPARE(tipo.teNumLongitud(), 18);
    QCOMPARE(tipo.teNumEscala(), 0);

    tipo.SetteNumLongitud(15);
    tipo.SetteNumEscala(2);
    // When set, the minimum decimals are clamped to the range 0 to teNumEscala: 5 becomes 2, and
    // -1 becomes 0.
    tipo.SetteNumEscalaMin(5);
    QCOMPARE(tipo.teNumEscalaMin(), 2);
    tipo.SetteNumEscalaMin(-1);
    QCOMPARE(tipo.teNumEscalaMin(), 0);
    tipo.SetteNumEscalaMin(1);
    tipo.SetteNumEscala(0);
    QCOMPARE(tipo.teNumEscalaMin(), 1); // later changes of the decimals leave it

    // While negatives are not accepted, -5 is stored as 5.
    tipo.SetteNumValue(-5);
    QCOMPARE(static_cast<double>(tipo.teNumValue()), 5.0);
    tipo.SetteAceptaNegativos(true);
    tipo.SetteNumValue(-5);
    QCOMPARE(static_cast<double>(tipo.teNumValue()), -5.0);

    // The form designer's names.
    QVERIFY(tipo.setProperty("teNumLongitud", 5));
    QVERIFY(tipo.setProperty("teTipo", QStringLiteral("teNumerico")));
    QCOMPARE(tipo.teTipo(), TvlrTipoEdit::teNumerico);
}

void TstFormatearNumero::formaDelTipoEdit_data()
{
    QTest::addColumn<int>("longitud");
    QTest::addColumn<int>("escala");
    QTest::addColumn<bool>("ceros");
    QTest::addColumn<bool>("comas");
    QTest::addColumn<bool>("presentaCero");
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("sinFoco");
    QTest::addColumn<QString>("conFoco");

    // Here longitud is the integer digits, unlike digitos in FormatearNumero. Zero padding applies
    // only with 0 decimals. Without separators, the display form equals the editing form. With
    // presentaCero off, a zero is blank in both forms.
    QTest::newRow("defaults") << 15 << 2 << false << true << true << 1234.5 << "1,234.50" << "1234.5";
    QTest::newRow("zero padded") << 5 << 0 << true << true << true << 42.0 << "00042" << "42";
    QTest::newRow("zero padding needs no decimals") << 5 << 2 << true << true << true << 42.0 << "42.00" << "42";
    QTest::newRow("zero hidden") << 15 << 2 << false << true << false << 0.0 << "" << "";
    QTest::newRow("no separators shows the editing form") << 15 << 2 << false << false << true << 1234.5 << "1234.5"
                                                          << "1234.5";
    QTest::newRow("3+2 digits too large") << 3 << 2 << false << true << true << 1000.0 << "Error" << "1000";
}

void TstFormatearNumero::formaDelTipoEdit()
{
    QFETCH(int, longitud);
    QFETCH(int, escala);
    QFETCH(bool, ceros);
    QFETCH(bool, comas);
    QFETCH(bool, presentaCero);
    QFETCH(double, valor);
    QFETCH(QString, sinFoco);
    QFETCH(QString, conFoco);

    TvlrTipoEdit tipo;
    tipo.SetteTipo(TvlrTipoEdit::teNumerico);
    tipo.SetteNumLongitud(longitud);
    tipo.SetteNumEscala(escala);
    tipo.SetteIntJustCeros(ceros);
    tipo.SetteNumComas(comas);
    tipo.SettePresentaCero(presentaCero);
    QCOMPARE(tipo.TextoAMostrar(valor, true), sinFoco);
    QCOMPARE(tipo.TextoAMostrar(valor, false), conFoco);

    // Under the default type, the display text is empty whatever the numeric settings.
    tipo.SetteTipo(TvlrTipoEdit::teDefault);
    QCOMPARE(tipo.TextoAMostrar(valor, true), QString());
}

void TstFormatearNumero::conversionFallidaDaElError()
{
    TvlrTipoEdit tipo;
    tipo.SetteTipo(TvlrTipoEdit::teNumerico);
    // A numeric type with decimals parses the text as a real number.
    QCOMPARE(static_cast<double>(tipo.ConvertirTexto(QStringLiteral("12.5"))), 12.5);
    try {
        tipo.ConvertirTexto(QStringLiteral("abc"));
        // QFAIL is reached only if no exception was thrown.
        QFAIL("no error");
    } catch (const EVlrError &error) {
        QCOMPARE(error.message(), QStringLiteral("'abc' no es un valor de punto flotante válido."));
    }
    // With no decimals the parse is for an integer, so "12.5" fails with the integer message.
    tipo.SetteNumEscala(0);
    try {
        tipo.ConvertirTexto(QStringLiteral("12.5"));
        QFAIL("no error");
    } catch (const EVlrError &error) {
        QCOMPARE(error.message(), QStringLiteral("'12.5' no es un valor entero válido."));
    }
}

// No QApplication is created, because these tests build no widgets.
QTEST_APPLESS_MAIN(TstFormatearNumero)
#include "tst_formatear_numero.moc"

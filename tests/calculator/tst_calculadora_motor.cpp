// The calculator's arithmetic, number texts and the window's state machine, without widgets.
#include "CalculadoraVlr.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Placeholder for rows that do not end accepted. secuencias compares valor only when cierre is 1,
// so this NaN is never compared and cannot fail a test.
constexpr double SinValor = std::numeric_limits<double>::quiet_NaN();

// One character per input: digits, "." point, "s" sign, "+ - * /", "=", "d" Del, "e" CE, "c" C,
// "x" Esc. Spaces are only for reading.
std::optional<TTeclaCalc> teclaDe(QChar aCaracter)
{
    const char16_t c = aCaracter.unicode();
    // Maps a digit by its offset from Digito0: '7' becomes Digito0 + 7. This relies on Digito0
    // through Digito9 being consecutive in TTeclaCalc.
    if (c >= u'0' && c <= u'9')
        return static_cast<TTeclaCalc>(static_cast<int>(TTeclaCalc::Digito0) + (c - u'0'));
    switch (c) {
    case u'.': return TTeclaCalc::Punto;
    case u's': return TTeclaCalc::Signo;
    case u'+': return TTeclaCalc::Suma;
    case u'-': return TTeclaCalc::Resta;
    case u'*': return TTeclaCalc::Mult;
    case u'/': return TTeclaCalc::Div;
    case u'=': return TTeclaCalc::Igual;
    case u'd': return TTeclaCalc::Borrar;
    case u'e': return TTeclaCalc::BorrarEntrada;
    case u'c': return TTeclaCalc::Limpiar;
    case u'x': return TTeclaCalc::Escape;
    // An unknown character gives no key. secuencias then fails at QVERIFY(tecla), so a mistyped
    // row fails instead of silently dropping an input.
    default: return std::nullopt;
    }
}

} // namespace

// Each X_data slot fills a table with QTest columns and rows, and QtTest then runs the matching X
// slot once per row, reading the values with QFETCH.
class TstCalculadoraMotor : public QObject
{
    Q_OBJECT

private slots:
    void getResultado_data();
    void getResultado();
    void sinOperacionPendiente();
    void formatoGeneral_data();
    void formatoGeneral();
    void textoANumero_data();
    void textoANumero();
    void agruparMiles_data();
    void agruparMiles();
    void secuencias_data();
    void secuencias();
    void inicio_data();
    void inicio();
    void resaltadoYSuRefresco();
};

void TstCalculadoraMotor::getResultado_data()
{
    // The operation is carried as an int and cast back to TEnumOp in getResultado.
    QTest::addColumn<int>("op");
    QTest::addColumn<double>("izquierda");
    QTest::addColumn<double>("derecha");
    QTest::addColumn<QString>("esperado"); // the result in the general format, or "Error"

    QTest::newRow("sum") << int(opSuma) << 7.0 << 8.0 << "15";
    QTest::newRow("subtraction") << int(opResta) << 7.0 << 8.0 << "-1";
    QTest::newRow("product") << int(opMult) << 1.5 << 4.0 << "6";
    // The rows pin how many decimals survive beside the integer part. 1/3 keeps eleven decimals
    // after "0", and 1234567.891234 keeps five decimals beside seven integer digits, twelve digits
    // in all.
    QTest::newRow("one third") << int(opDiv) << 1.0 << 3.0 << "0.33333333333";
    QTest::newRow("minus two thirds") << int(opDiv) << -2.0 << 3.0 << "-0.66666666667";
    QTest::newRow("seven integer digits") << int(opSuma) << 1234567.891234 << 0.0 << "1234567.89123";
    // Here the sign is charged as one of the places: "-12" leaves nine decimals.
    QTest::newRow("negative, three characters") << int(opSuma) << -12.3456789012345 << 0.0 << "-12.345678901";
    // 1234567890.125 is exactly representable, since .125 is 1/8, so this is a true tie. It rounds
    // to the even "2"; .375 goes to "8" and .1250002, stored above the half, goes up.
    QTest::newRow("half to even, down") << int(opSuma) << 1234567890.125 << 0.0 << "1234567890.12";
    QTest::newRow("half to even, up") << int(opSuma) << 1234567890.375 << 0.0 << "1234567890.38";
    QTest::newRow("just above a half") << int(opSuma) << 1234567890.1250002 << 0.0 << "1234567890.13";
    // 1/1e12 falls below the last kept decimal and becomes zero. The negative case also shows "0",
    // not "-0".
    QTest::newRow("tiny quotient rounds to zero") << int(opDiv) << 1.0 << 1e12 << "0";
    QTest::newRow("tiny negative rounds to zero") << int(opDiv) << -1.0 << 1e12 << "0";
    // Very small results switch to the exponent form. 1/3000000 = 3.333…E-7 keeps a mantissa of
    // only 3.3333.
    QTest::newRow("exponent result") << int(opDiv) << 1.0 << 100000.0 << "1E-5";
    QTest::newRow("short exponent mantissa") << int(opDiv) << 1.0 << 3000000.0 << "3.3333E-7";
    QTest::newRow("largest allowed") << int(opSuma) << 999999999998.0 << 1.0 << "999999999999";
    // 999999999998.75 rounds to the bound of twelve nines and is accepted, so the bound is tested
    // after rounding. Yet 999999999999.001 errors, so a fraction above the bound is not rounded
    // away.
    QTest::newRow("rounded to the bound") << int(opSuma) << 999999999998.75 << 0.0 << "999999999999";
    QTest::newRow("above the bound") << int(opSuma) << 999999999999.0 << 1.0 << "Error";
    QTest::newRow("above by a fraction") << int(opSuma) << 999999999999.0 << 0.001 << "Error";
    // 12345678 squared is about 1.52E14, above the twelve-digit bound.
    QTest::newRow("large product") << int(opMult) << 12345678.0 << 12345678.0 << "Error";
    QTest::newRow("division by zero") << int(opDiv) << 5.0 << 0.0 << "Error";
    QTest::newRow("zero by zero") << int(opDiv) << 0.0 << 0.0 << "Error";
    // Division by negative zero errors just like division by positive zero; every Error row
    // expects Operacion to become opError.
    QTest::newRow("division by negative zero") << int(opDiv) << 5.0 << -0.0 << "Error";
    QTest::newRow("overflow") << int(opMult) << 1e300 << 1e300 << "Error";
    QTest::newRow("negative overflow") << int(opMult) << -1e300 << 1e300 << "Error";
    // Negative results are not bounded; past 12 digits they are taken to tens, hundreds...
    QTest::newRow("negative thirteen digits") << int(opResta) << -999999999999.0 << 1.0 << "-1000000000000";
    // -5 - 999999999999 = -1000000000004, which lands on -1000000000000.
    QTest::newRow("negative fourteen digits") << int(opResta) << -5.0 << 999999999999.0 << "-1000000000000";
    // -1000000000050 goes down to -1000000000000 while -1000000000150 goes up to -1000000000200.
    // At this size rounding is to hundreds, half to even.
    QTest::newRow("negative half to even, down")
        << int(opResta) << -1000000000000.0 << 50.0 << "-1000000000000";
    QTest::newRow("negative half to even, up") << int(opResta) << -1000000000100.0 << 50.0 << "-1000000000200";
    QTest::newRow("negative above a half") << int(opResta) << -1000000000050.0 << 0.25 << "-1000000000100";
    QTest::newRow("negative sixteen digits") << int(opMult) << -999999.0 << 999999999.0 << "-999998999000000";
    // -999999999999 × 9000000 = -8999999999991000000 still fits in 64 bits. Rounded to hundred
    // millions it becomes -9000000000000000000, shown "-9E18". The next row, about -1E24, errors.
    QTest::newRow("negative in 64 bits, to hundred millions") << int(opMult) << -999999999999.0 << 9000000.0 << "-9E18";
    QTest::newRow("negative beyond 64 bits") << int(opMult) << -999999999999.0 << 999999999999.0 << "Error";
}

void TstCalculadoraMotor::getResultado()
{
    QFETCH(int, op);
    QFETCH(double, izquierda);
    QFETCH(double, derecha);
    QFETCH(QString, esperado);

    TvlrCalculadora calculadora;
    // Every expected text in this table assumes the default precision of twelve.
    QCOMPARE(calculadora.Precision(), 12);
    calculadora.SetOperacion(static_cast<TEnumOp>(op));
    calculadora.SetNumOperacion(izquierda);
    // The left operand and operation are stored first; GetResultado takes only the right operand.
    const double resultado = calculadora.GetResultado(derecha);
    if (esperado == QLatin1String("Error")) {
        QCOMPARE(calculadora.Operacion(), opError);
    } else {
        QCOMPARE(calculadora.Operacion(), static_cast<TEnumOp>(op)); // success leaves the state
        QCOMPARE(FormatoGeneral(resultado), esperado);
        double leido = 0;
        // Reading the expected text back must give exactly the returned double. This shows that
        // GetResultado returns the already rounded value, not the raw arithmetic result.
        QVERIFY(TextoANumero(esperado, leido));
        QCOMPARE(resultado, leido);
    }
}

// With no arithmetic pending (none, "=", or error), GetResultado returns its argument unchanged,
// ignores the stored 3 and keeps the operation as it was.
void TstCalculadoraMotor::sinOperacionPendiente()
{
    TvlrCalculadora calculadora;
    QCOMPARE(calculadora.Operacion(), opSinOperacion);
    QCOMPARE(calculadora.NumOperacion(), 0.0);
    for (TEnumOp op : {opSinOperacion, opIgual, opError}) {
        calculadora.SetOperacion(op);
        calculadora.SetNumOperacion(3);
        QCOMPARE(calculadora.GetResultado(4), 4.0);
        QCOMPARE(calculadora.Operacion(), op);
    }
}

// The rows show up to fifteen significant digits, fixed notation from 0.0001 up to fifteen integer
// digits and "E" notation outside that, with no "+" and no exponent padding. They also show "-0"
// printed as "0" and NaN and infinity in upper case.
void TstCalculadoraMotor::formatoGeneral_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");

    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("integer") << 15.0 << "15";
    QTest::newRow("negative fraction") << -1234.5 << "-1234.5";
    QTest::newRow("binary fraction shown short") << 0.1 << "0.1";
    // 0.1 + 0.2 is 0.30000000000000004 in binary; fifteen significant digits turn it into "0.3".
    QTest::newRow("sum of tenths") << 0.1 + 0.2 << "0.3";
    QTest::newRow("15 significant digits") << 1.0 / 3.0 << "0.333333333333333";
    QTest::newRow("0.0001 is fixed") << 0.0001 << "0.0001";
    QTest::newRow("0.00012345 is fixed") << 0.00012345 << "0.00012345";
    QTest::newRow("0.00001 has an exponent") << 0.00001 << "1E-5";
    QTest::newRow("small with fraction") << -1.5e-7 << "-1.5E-7";
    QTest::newRow("15 integer digits") << 123456789012345.0 << "123456789012345";
    QTest::newRow("16 integer digits") << 1e15 << "1E15";
    QTest::newRow("16 digits rounded") << 1234567890123456.0 << "1.23456789012346E15";
    // Rounding to fifteen digits carries into a sixteenth integer digit, 1E15, and the text then
    // takes the exponent form. So the notation is chosen after rounding.
    QTest::newRow("rounding adds a digit") << 999999999999999.9 << "1E15";
    QTest::newRow("three-digit exponent") << 1e100 << "1E100";
    QTest::newRow("not a number") << std::nan("") << "NAN";
    QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << "-INF";
}

void TstCalculadoraMotor::formatoGeneral()
{
    QFETCH(double, valor);
    QFETCH(QString, texto);
    QCOMPARE(FormatoGeneral(valor), texto);
}

// The rows show what TextoANumero accepts: an optional sign, surrounding blanks, a point at either
// end and an exponent in either case. It refuses commas, empty or lone sign or point texts, an
// exponent without digits, inf, nan, out-of-range values and digits other than 0–9.
void TstCalculadoraMotor::textoANumero_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("valido");
    QTest::addColumn<double>("valor");

    QTest::newRow("integer") << "15" << true << 15.0;
    QTest::newRow("blanks around") << " 1.5 " << true << 1.5;
    QTest::newRow("signs") << "-0.5" << true << -0.5;
    QTest::newRow("plus") << "+2" << true << 2.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("exponent") << "1E-5" << true << 0.00001;
    QTest::newRow("lower-case exponent") << "2e3" << true << 2000.0;
    QTest::newRow("thousands separator") << "1,000" << false << 0.0;
    QTest::newRow("comma as point") << "1,5" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("point only") << "." << false << 0.0;
    QTest::newRow("exponent without digits") << "1E" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
    QTest::newRow("too large") << "1e400" << false << 0.0;
    QTest::newRow("other digits") << QString::fromUtf8("١٢") << false << 0.0;
}

void TstCalculadoraMotor::textoANumero()
{
    QFETCH(QString, texto);
    QFETCH(bool, valido);
    QFETCH(double, valor);

    // -7 is a sentinel: a rejected text must leave the output argument untouched, which the next
    // comparison checks.
    double leido = -7;
    QCOMPARE(TextoANumero(texto, leido), valido);
    QCOMPARE(leido, valido ? valor : -7.0);
}

// AgruparMiles puts a comma every three integer digits, but never right after the sign, in the
// decimals, or in the exponent. ContarDigitos skips the sign and the point but counts the "E":
// "-1234E20" gives 7.
void TstCalculadoraMotor::agruparMiles_data()
{
    QTest::addColumn<QString>("strNum");
    QTest::addColumn<QString>("pantalla");
    QTest::addColumn<int>("digitos");

    QTest::newRow("with decimals") << "1234567.5" << "1,234,567.5" << 8;
    QTest::newRow("negative") << "-1234" << "-1,234" << 4;
    QTest::newRow("no comma after the sign") << "-123" << "-123" << 3;
    QTest::newRow("six digits") << "-123456" << "-123,456" << 6;
    QTest::newRow("short") << "12" << "12" << 2;
    QTest::newRow("trailing point") << "1234." << "1,234." << 4;
    QTest::newRow("decimals not grouped") << "0.1234567" << "0.1234567" << 8;
    QTest::newRow("exponent") << "1.23456789012346E15" << "1.23456789012346E15" << 18;
    QTest::newRow("exponent without point") << "-1234E20" << "-1,234E20" << 7;
    QTest::newRow("thirteen digits") << "-1000000000000" << "-1,000,000,000,000" << 13;
}

void TstCalculadoraMotor::agruparMiles()
{
    QFETCH(QString, strNum);
    QFETCH(QString, pantalla);
    QFETCH(int, digitos);
    QCOMPARE(AgruparMiles(strNum), pantalla);
    QCOMPARE(ContarDigitos(strNum), digitos);
}

void TstCalculadoraMotor::secuencias_data()
{
    QTest::addColumn<double>("inicio");
    QTest::addColumn<QString>("op");       // the starting operation
    QTest::addColumn<QString>("teclas");
    QTest::addColumn<QString>("pantalla"); // the display after the last input
    // Codes match the int value of TCierreCalc, with Ninguno as 0.
    QTest::addColumn<int>("cierre");       // 0 still open, 1 accepted, 2 cancelled
    QTest::addColumn<double>("valor");     // the accepted value

    // Results and accepting.
    QTest::newRow("7+8=") << 0.0 << "" << "7+8=" << "15" << 0 << SinValor;
    // The first "=" computes 15. A second "=" while that result is shown accepts, closing with the
    // value 15.
    QTest::newRow("second = accepts") << 0.0 << "" << "7+8==" << "15" << 1 << 15.0;
    QTest::newRow("1/3=") << 0.0 << "" << "1/3=" << "0.33333333333" << 0 << SinValor;
    QTest::newRow("= confirms a typed number") << 0.0 << "" << "5=" << "5" << 0 << SinValor;
    QTest::newRow("and the next = accepts it") << 0.0 << "" << "5==" << "5" << 1 << 5.0;
    // "=" on the starting value with nothing typed does not accept; compare "5==", which does.
    QTest::newRow("= with nothing typed") << 50.0 << "" << "==" << "50" << 0 << SinValor;
    // "=" straight after an operator leaves the left operand shown, 5.
    QTest::newRow("= after an operator") << 0.0 << "" << "5+=" << "5" << 0 << SinValor;
    QTest::newRow("Esc") << 0.0 << "" << "5x" << "5" << 2 << SinValor;
    // Esc cancels even while the error is shown.
    QTest::newRow("Esc after an error") << 0.0 << "" << "5/0=x" << "Error" << 2 << SinValor;

    // Chained operators.
    QTest::newRow("chained") << 0.0 << "" << "2+3*4=" << "20" << 0 << SinValor;
    // The second operator computes the pending 2+3 and shows 5 before storing "*".
    QTest::newRow("chained shows the partial result") << 0.0 << "" << "2+3*" << "5" << 0 << SinValor;
    // An operator typed right after another replaces it, so 5-3 = 2.
    QTest::newRow("operator replaces operator") << 0.0 << "" << "5+-3=" << "2" << 0 << SinValor;
    // An operator after "=" takes the shown result, 5, as its left operand.
    QTest::newRow("operator after a result") << 0.0 << "" << "2+3=*4=" << "20" << 0 << SinValor;
    QTest::newRow("chained accepts") << 0.0 << "" << "2*3==" << "6" << 1 << 6.0;
    QTest::newRow("chain through an exponent") << 0.0 << "" << "1/100000*100000=" << "1" << 0 << SinValor;

    // Sign.
    QTest::newRow("sign of the first operand") << 0.0 << "" << "2/s" << "-2" << 0 << SinValor;
    // The row pins -2/3 = -0.66666666667.
    QTest::newRow("and it is the operand") << 0.0 << "" << "2/s3=" << "-0.66666666667" << 0 << SinValor;
    // Sign applies to the typed second operand: 5 + (-3) = 2.
    QTest::newRow("sign of the second operand alone") << 0.0 << "" << "5+3s=" << "2" << 0 << SinValor;
    QTest::newRow("sign twice") << 0.0 << "" << "5ss" << "5" << 0 << SinValor;
    // A typed zero keeps its sign as "-0", and a digit then gives "-5". The initially shown zero
    // loses the sign once a digit is typed: "s5" shows "5".
    QTest::newRow("sign of zero") << 0.0 << "" << "s" << "-0" << 0 << SinValor;
    QTest::newRow("digit after a negative zero") << 0.0 << "" << "0s5" << "-5" << 0 << SinValor;
    QTest::newRow("digit after a shown negative zero") << 0.0 << "" << "s5" << "5" << 0 << SinValor;
    QTest::newRow("sign of an exponent result") << 0.0 << "" << "1/100000=s" << "-1E-5" << 0 << SinValor;
    // The negated result is what the second "=" accepts.
    QTest::newRow("sign of a result accepted") << 0.0 << "" << "7+8=s=" << "-15" << 1 << -15.0;
    QTest::newRow("sign does not count as a digit")
        << 0.0 << "" << "1s234567890123" << "-123,456,789,012" << 0 << SinValor;

    // The point.
    QTest::newRow("leading point") << 0.0 << "" << ".5" << "0.5" << 0 << SinValor;
    QTest::newRow("second point ignored") << 0.0 << "" << "1.2.3" << "1.23" << 0 << SinValor;
    // A point after a result shows "0." but stays in the result state. The next digit replaces it
    // with "5" rather than "0.5", and "=" accepts 0.
    QTest::newRow("point after a result") << 0.0 << "" << "2+3=." << "0." << 0 << SinValor;
    QTest::newRow("digit after that point") << 0.0 << "" << "2+3=.5" << "5" << 0 << SinValor;
    QTest::newRow("point keeps the result state") << 0.0 << "" << "2+3=.=" << "0." << 1 << 0.0;
    QTest::newRow("point on the second operand") << 0.0 << "" << "1+.5=" << "1.5" << 0 << SinValor;

    // Twelve digits.
    QTest::newRow("thirteenth digit dropped") << 0.0 << "" << "1234567890123" << "123,456,789,012" << 0 << SinValor;
    // Eleven integer digits leave room for one decimal only; the point itself is free.
    QTest::newRow("point does not count") << 0.0 << "" << "12345678901.23" << "12,345,678,901.2" << 0 << SinValor;
    QTest::newRow("no point after twelve digits")
        << 0.0 << "" << "123456789012.5" << "123,456,789,012" << 0 << SinValor;
    QTest::newRow("leading zeros replaced") << 0.0 << "" << "007" << "7" << 0 << SinValor;
    // Zeros after the point count toward the twelve digits, so a twelfth decimal is dropped.
    QTest::newRow("zeros after the point count") << 0.0 << "" << "0.00000000001" << "0.00000000001" << 0 << SinValor;
    QTest::newRow("twelfth decimal dropped") << 0.0 << "" << "0.000000000001" << "0.00000000000" << 0 << SinValor;
    // 123456789012 + 0.4 rounds back to twelve digits.
    QTest::newRow("result rounded to twelve digits")
        << 0.0 << "" << "123456789012+.4=" << "123,456,789,012" << 0 << SinValor;
    QTest::newRow("result rounded half to even") << 0.0 << "" << "1/8=" << "0.125" << 0 << SinValor;
    QTest::newRow("two thirds") << 0.0 << "" << "2/3=" << "0.66666666667" << 0 << SinValor;
    QTest::newRow("result above twelve digits") << 0.0 << "" << "999999999999+1=" << "Error" << 0 << SinValor;
    // -999999999999 - 1 passes because negative results are not bounded by twelve digits.
    QTest::newRow("negative result not bounded")
        << 0.0 << "" << "999999999999s-1=" << "-1,000,000,000,000" << 0 << SinValor;
    QTest::newRow("negative beyond 64 bits") << 0.0 << "" << "999999999999s*999999999999=" << "Error" << 0 << SinValor;
    // C is enough to leave the error and calculate again.
    QTest::newRow("usable after that") << 0.0 << "" << "999999999999s*999999999999=c2+2=" << "4" << 0 << SinValor;
    QTest::newRow("tiny result") << 0.0 << "" << "1/3000000=" << "3.3333E-7" << 0 << SinValor;
    QTest::newRow("1E-5") << 0.0 << "" << "1/100000=" << "1E-5" << 0 << SinValor;
    QTest::newRow("a result is replaced by digits") << 0.0 << "" << "1/100000=7" << "7" << 0 << SinValor;

    // Division by zero and errors.
    QTest::newRow("5/0=") << 0.0 << "" << "5/0=" << "Error" << 0 << SinValor;
    // In error, digits, operators, the point, the sign and "=" are all ignored.
    QTest::newRow("inputs ignored in error") << 0.0 << "" << "5/0=7+.s=" << "Error" << 0 << SinValor;
    // Del, CE and C each leave the error and show 0.
    QTest::newRow("Del leaves the error") << 0.0 << "" << "5/0=d" << "0" << 0 << SinValor;
    QTest::newRow("CE leaves the error") << 0.0 << "" << "5/0=e" << "0" << 0 << SinValor;
    QTest::newRow("C leaves the error") << 0.0 << "" << "5/0=c" << "0" << 0 << SinValor;
    QTest::newRow("calculating after Del") << 0.0 << "" << "5/0=d3+4=" << "7" << 0 << SinValor;
    QTest::newRow("chained error") << 0.0 << "" << "5/0+" << "Error" << 0 << SinValor;
    // After an operator following an error, the row shows 3 for "3=", and "-0" for a sign in the
    // next row.
    QTest::newRow("chained error waits on 0") << 0.0 << "" << "5/0+3=" << "3" << 0 << SinValor;
    QTest::newRow("chained error and sign") << 0.0 << "" << "5/0+s" << "-0" << 0 << SinValor;

    // Del, CE and C.
    QTest::newRow("Del") << 0.0 << "" << "123d" << "12" << 0 << SinValor;
    QTest::newRow("Del to nothing") << 0.0 << "" << "123ddddd" << "0" << 0 << SinValor;
    // Del on "-5" gives "0", not a lone "-".
    QTest::newRow("Del on a typed negative") << 0.0 << "" << "5sd" << "0" << 0 << SinValor;
    QTest::newRow("Del on the point") << 0.0 << "" << "12.5dd" << "12" << 0 << SinValor;
    // Del edits only typed input: a shown result or starting value stays.
    QTest::newRow("Del on a result does nothing") << 0.0 << "" << "2+3=d" << "5" << 0 << SinValor;
    QTest::newRow("Del on the starting value does nothing") << 1234.0 << "" << "d" << "1,234" << 0 << SinValor;
    // CE clears only the typed operand, so 5+4 = 9. C also drops the pending "+".
    QTest::newRow("CE keeps the operation") << 0.0 << "" << "5+3e4=" << "9" << 0 << SinValor;
    QTest::newRow("CE shows 0") << 0.0 << "" << "5+3e" << "0" << 0 << SinValor;
    QTest::newRow("C drops the operation") << 0.0 << "" << "5+3c4=" << "4" << 0 << SinValor;
    QTest::newRow("C then accept") << 0.0 << "" << "5+3c4==" << "4" << 1 << 4.0;

    // Starting values and operations.
    QTest::newRow("starting value grouped") << 1234567.891234 << "" << "" << "1,234,567.89123" << 0 << SinValor;
    QTest::newRow("starting negative") << -1234.0 << "" << "" << "-1,234" << 0 << SinValor;
    // The starting operation's character acts as if that operator had been pressed after the
    // starting value.
    QTest::newRow("starting operation") << 50.0 << "+" << "3=" << "53" << 0 << SinValor;
    QTest::newRow("starting subtraction") << 50.0 << "-" << "8==" << "42" << 1 << 42.0;
    QTest::newRow("starting product") << 2.5 << "*" << "4=" << "10" << 0 << SinValor;
    QTest::newRow("starting division") << 9.0 << "/" << "2=" << "4.5" << 0 << SinValor;
    // An unrecognised operation character is ignored, so "3=" just shows 3.
    QTest::newRow("unknown operation") << 50.0 << "%" << "3=" << "3" << 0 << SinValor;
    QTest::newRow("starting value replaced") << 50.0 << "" << "7" << "7" << 0 << SinValor;
    // A signed starting value shows -50, but "==" does not accept it, unlike a signed result.
    QTest::newRow("starting value signed") << 50.0 << "" << "s==" << "-50" << 0 << SinValor;
}

void TstCalculadoraMotor::secuencias()
{
    QFETCH(double, inicio);
    QFETCH(QString, op);
    QFETCH(QString, teclas);
    QFETCH(QString, pantalla);
    QFETCH(int, cierre);
    QFETCH(double, valor);

    TvlrEstadoCalculadora estado;
    QVERIFY(estado.Iniciar(inicio));
    // An empty op column passes a null QChar, meaning no starting operation.
    estado.IniciarOperacion(op.isEmpty() ? QChar() : op.front());
    TCierreCalc cerrado = TCierreCalc::Ninguno;
    for (qsizetype i = 0; i < teclas.size(); ++i) {
        // Every sequence must stay open until its final input; nothing is typed after an accept or
        // cancel.
        QVERIFY2(cerrado == TCierreCalc::Ninguno, "closed before the last input");
        const std::optional<TTeclaCalc> tecla = teclaDe(teclas.at(i));
        QVERIFY(tecla);
        cerrado = estado.Tecla(*tecla).Cierre;
        // Invariant after every input: unless the error is shown, the display is exactly the
        // grouped form of the internal number text.
        QVERIFY(estado.MuestraError() || estado.Pantalla() == AgruparMiles(estado.StrNum()));
    }
    QCOMPARE(estado.Pantalla(), pantalla);
    QCOMPARE(int(cerrado), cierre);
    // Valor is only meaningful after an accept.
    if (cierre == 1)
        QCOMPARE(estado.Valor(), valor);
}

// The rows pin what Iniciar takes: positives within the twelve-digit bound, negatives until they
// leave 64 bits, and NaN shown as 0. Infinities are refused.
void TstCalculadoraMotor::inicio_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<bool>("aceptado");
    QTest::addColumn<QString>("pantalla");

    QTest::newRow("zero") << 0.0 << true << "0";
    QTest::newRow("twelve digits") << 999999999999.0 << true << "999,999,999,999";
    QTest::newRow("rounded to twelve digits") << 1234567.891234 << true << "1,234,567.89123";
    QTest::newRow("fifteen significant digits first") << 999999999999.0000001 << true << "999,999,999,999";
    QTest::newRow("thirteen digits") << 1500000000000.0 << false << "";
    // 999999999999.4 would display as twelve nines, yet it is refused, so the fraction above the
    // bound is seen by the check.
    QTest::newRow("above by a fraction") << 999999999999.4 << false << "";
    QTest::newRow("negative not bounded") << -1500000000000.0 << true << "-1,500,000,000,000";
    QTest::newRow("negative taken to tens") << -999999999999.0 << true << "-1,000,000,000,000";
    QTest::newRow("negative beyond 64 bits") << -1e20 << false << "";
    QTest::newRow("tiny") << 0.00001 << true << "1E-5";
    // 1E-20 is below the last displayable decimal and shows "0".
    QTest::newRow("below the last decimal") << 1e-20 << true << "0";
    QTest::newRow("not a number") << std::nan("") << true << "0";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false << "";
    QTest::newRow("negative infinite") << -std::numeric_limits<double>::infinity() << false << "";
}

void TstCalculadoraMotor::inicio()
{
    QFETCH(double, valor);
    QFETCH(bool, aceptado);
    QFETCH(QString, pantalla);

    TvlrEstadoCalculadora estado;
    QCOMPARE(estado.Iniciar(valor), aceptado);
    if (aceptado) {
        QCOMPARE(estado.Pantalla(), pantalla);
        // An accepted starting value is shown, not typed: there is no typed number and no
        // operation pending.
        QVERIFY(!estado.TieneNum());
        QCOMPARE(estado.Operacion(), opSinOperacion);
    }
}

// Traces the operator highlight against the RefrescarResaltado flag returned by Tecla. After "2+"
// the highlight is Suma with 2 stored, and after "3=" it is Igual. A digit after the result, and C
// after "4/", both report a refresh and clear it; C also resets the stored operand to 0. An error
// leaves Operacion at opError with no highlight.
void TstCalculadoraMotor::resaltadoYSuRefresco()
{
    TvlrEstadoCalculadora estado;
    QCOMPARE(estado.Resaltado(), opSinOperacion);
    QVERIFY(!estado.Tecla(TTeclaCalc::Digito2).RefrescarResaltado);
    QVERIFY(!estado.Tecla(TTeclaCalc::Suma).RefrescarResaltado);
    QCOMPARE(estado.Resaltado(), opSuma);
    QCOMPARE(estado.Calculadora().NumOperacion(), 2.0);
    estado.Tecla(TTeclaCalc::Digito3);
    estado.Tecla(TTeclaCalc::Igual);
    QCOMPARE(estado.Resaltado(), opIgual);
    // A digit after a result leaves it: the "=" highlight must go at once.
    QVERIFY(estado.Tecla(TTeclaCalc::Digito4).RefrescarResaltado);
    QCOMPARE(estado.Resaltado(), opSinOperacion);
    estado.Tecla(TTeclaCalc::Div);
    QVERIFY(estado.Tecla(TTeclaCalc::Limpiar).RefrescarResaltado);
    QCOMPARE(estado.Calculadora().NumOperacion(), 0.0);
    QCOMPARE(estado.Resaltado(), opSinOperacion);
    estado.Tecla(TTeclaCalc::Digito1);
    estado.Tecla(TTeclaCalc::Div);
    estado.Tecla(TTeclaCalc::Digito0);
    estado.Tecla(TTeclaCalc::Igual);
    QCOMPARE(estado.Operacion(), opError);
    QCOMPARE(estado.Resaltado(), opSinOperacion);
}

// Runs the tests with a QCoreApplication, so no widgets or display are needed.
QTEST_GUILESS_MAIN(TstCalculadoraMotor)
#include "tst_calculadora_motor.moc"

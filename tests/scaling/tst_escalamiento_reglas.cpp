// The scaling rules on their own: percentages and pixels per inch at the common display densities,
// comparison at a precision, font heights, the zoom a window reads, the check of a typed scale,
// window keys and toolbar subkeys, and keeping a window on the desktop.
#include "EscalamientoReglasVlr.h"
#include "NumFuncsVlr.h"

#include <QtTest>

using namespace EscalaVlr;

// Data-driven Qt test: each slot ending in _data adds named rows, and QTest runs its namesake once
// per row, reading the columns back with QFETCH in the same names and types.
class TestEscalamientoReglas : public QObject
{
    Q_OBJECT

private slots:
    void densidades_data();
    void densidades();
    void redondeoAlPar_data();
    void redondeoAlPar();
    void compararConPrecision_data();
    void compararConPrecision();
    void alturaFuente_data();
    void alturaFuente();
    void zoomEfectivo_data();
    void zoomEfectivo();
    void validarEscala_data();
    void validarEscala();
    void claveVentana_data();
    void claveVentana();
    void nombreBarra_data();
    void nombreBarra();
    void ajustarAlEscritorio_data();
    void ajustarAlEscritorio();
    void centroEscritorio();
};

void TestEscalamientoReglas::densidades_data()
{
    QTest::addColumn<int>("ppi");
    QTest::addColumn<int>("porcentaje");
    QTest::addColumn<int>("sistema");
    QTest::addColumn<int>("ppiDelSistema");
    // Percentages follow ppi × 100 ÷ 96, so 120 gives 125 and 168 gives 175.
    QTest::newRow("96") << 96 << 100 << 100 << 96;
    QTest::newRow("120") << 120 << 125 << 125 << 120;
    QTest::newRow("144") << 144 << 150 << 150 << 144;
    QTest::newRow("168") << 168 << 175 << 175 << 168;
    // Above 168 ppi the system scale stops at 175 and its ppi at 168, while the plain percentage
    // goes on: 192 gives 200.
    QTest::newRow("192 capped") << 192 << 200 << 175 << 168;
    QTest::newRow("216 capped") << 216 << 225 << 175 << 168;
    QTest::newRow("240 capped") << 240 << 250 << 175 << 168;
}

void TestEscalamientoReglas::densidades()
{
    QFETCH(int, ppi);
    QFETCH(int, porcentaje);
    QFETCH(int, sistema);
    QFETCH(int, ppiDelSistema);
    // The four checks go both ways: PorcentajeAPpi must give back the row's ppi from the uncapped
    // percentage, and 168 from the capped one (225 × 96 ÷ 100 = 216).
    QCOMPARE(PpiAPorcentaje(ppi), porcentaje);
    QCOMPARE(EscalaSistema(ppi), sistema);
    QCOMPARE(PorcentajeAPpi(sistema), ppiDelSistema);
    QCOMPARE(PorcentajeAPpi(porcentaje), ppi);
}

void TestEscalamientoReglas::redondeoAlPar_data()
{
    QTest::addColumn<int>("ppi");
    QTest::addColumn<int>("porcentaje");
    // 108 and 132 pixels per inch are exact halves of a percent: 112.5 and 137.5.
    QTest::newRow("108 down to even") << 108 << 112;
    QTest::newRow("132 up to even") << 132 << 138;
    // 100 × 100 ÷ 96 is 104.17, no tie, so it rounds the ordinary way.
    QTest::newRow("100 not a half") << 100 << 104;
}

void TestEscalamientoReglas::redondeoAlPar()
{
    QFETCH(int, ppi);
    QFETCH(int, porcentaje);
    QCOMPARE(PpiAPorcentaje(ppi), porcentaje);
    // Ties go to the even neighbour on both signs: -2.5 gives -2, not the -3 that rounding away
    // from zero would give.
    QCOMPARE(Redondear(2.5), 2);
    QCOMPARE(Redondear(3.5), 4);
    QCOMPARE(Redondear(-2.5), -2);
}

void TestEscalamientoReglas::compararConPrecision_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("expected");
    // Rows expect the sign of a − b once the difference reaches half a step, and 0 below that.
    QTest::newRow("equal") << 1.0 << 1.0 << 0.01 << 0;
    QTest::newRow("scale 1.25 vs 1") << 1.25 << 1.0 << 0.01 << 1;
    QTest::newRow("scale 1 vs 1.25") << 1.0 << 1.25 << 0.01 << -1;
    // 1.25 and 168 ÷ 96 = 1.75 pass through float before being made percentages, and must still
    // compare equal to 125 and 175.
    QTest::newRow("percent from float scale") << double(1.25f) * 100 << 125.0 << 0.01 << 0;
    QTest::newRow("percent from float 1.75") << double(168.0f / 96.0f) * 100 << 175.0 << 0.01 << 0;
    QTest::newRow("below half a step") << 100.004 << 100.0 << 0.01 << 0;
    // The literals 100.005 and 100.0 do not differ by exactly 0.005 in binary, yet the row expects
    // the half step to count.
    QTest::newRow("half a step counts") << 100.005 << 100.0 << 0.01 << 1;
    QTest::newRow("negative half step") << 100.0 << 100.005 << 0.01 << -1;
    // The rows put the cut between 0.499 of a step (0.00498 ÷ 0.01 and 0.00000499 ÷ 0.00001 give
    // 0) and 0.49996 of a step (which gives 1), at coarse and fine steps alike.
    QTest::newRow("just below threshold") << 0.0 << 0.00498 << 0.01 << 0;
    QTest::newRow("fine step, within") << 1.00004 << 1.0 << 0.0001 << 0;
    QTest::newRow("fine step, beyond") << 1.00006 << 1.0 << 0.0001 << 1;
    QTest::newRow("finer step below 0.4999") << 1.00000499 << 1.0 << 0.00001 << 0;
    QTest::newRow("finer step at 0.49995") << 1.0000049996 << 1.0 << 0.00001 << 1;
    // A step of 1e-9 and a difference of 5e-10, exactly half, must still count.
    QTest::newRow("tiny step") << 1.0000000005 << 1.0 << 0.000000001 << 1;
    QTest::newRow("large difference") << -3.0 << 7.0 << 0.01 << -1;
}

void TestEscalamientoReglas::compararConPrecision()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, step);
    QFETCH(int, expected);
    QCOMPARE(CompararConPrecision(a, b, step), expected);
}

void TestEscalamientoReglas::alturaFuente_data()
{
    QTest::addColumn<int>("puntos");
    QTest::addColumn<int>("escala");
    QTest::addColumn<int>("altura");
    // Every row matches points × scale ÷ 72, rounded half to even and negated: 8 × 125 ÷ 72 =
    // 13.89 gives -14.
    QTest::newRow("8 at 100") << 8 << 100 << -11;
    QTest::newRow("8 at 125") << 8 << 125 << -14;
    QTest::newRow("8 at 150") << 8 << 150 << -17;
    QTest::newRow("8 at 175") << 8 << 175 << -19;
    QTest::newRow("10 at 100") << 10 << 100 << -14;
    // 9 × 100 ÷ 72 is exactly 12.5, so the even 12 wins over 13.
    QTest::newRow("9 at 100, 12.5 to even") << 9 << 100 << -12;
    // 2 × 126 ÷ 72 is exactly 3.5: divided and multiplied back by 120 it would come out a hair
    // under and round to 3.
    QTest::newRow("2 at 126, 3.5 to even") << 2 << 126 << -4;
    QTest::newRow("36 at 107, 53.5 to even") << 36 << 107 << -54;
}

void TestEscalamientoReglas::alturaFuente()
{
    QFETCH(int, puntos);
    QFETCH(int, escala);
    QFETCH(int, altura);
    QCOMPARE(AlturaFuente(puntos, escala), altura);
}

void TestEscalamientoReglas::zoomEfectivo_data()
{
    QTest::addColumn<bool>("claveExiste");
    QTest::addColumn<int>("guardado");
    QTest::addColumn<int>("sistema");
    QTest::addColumn<int>("zoom");
    // Rows match the system scale when there is no key, and otherwise the larger of the saved
    // value and the system scale: 0 and -20 give the system scale, 110 is raised to 125.
    QTest::newRow("no key") << false << 150 << 100 << 100;
    QTest::newRow("no value") << true << 0 << 125 << 125;
    QTest::newRow("negative") << true << -20 << 100 << 100;
    QTest::newRow("110 raised to the system's 125") << true << 110 << 125 << 125;
    QTest::newRow("150 above the system's 125") << true << 150 << 125 << 150;
    // No upper limit applies here: 250 is returned although typed input above 175 is refused.
    QTest::newRow("beyond the supported range kept") << true << 250 << 100 << 250;
}

void TestEscalamientoReglas::zoomEfectivo()
{
    QFETCH(bool, claveExiste);
    QFETCH(int, guardado);
    QFETCH(int, sistema);
    QFETCH(int, zoom);
    QCOMPARE(ZoomEfectivo(claveExiste, guardado, sistema), zoom);
}

void TestEscalamientoReglas::validarEscala_data()
{
    QTest::addColumn<int>("ppi");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("validarSO");
    QTest::addColumn<bool>("valida");
    QTest::addColumn<bool>("conValor");
    QTest::addColumn<int>("valor");
    QTest::addColumn<QString>("mensaje");
    // Expected messages are these pieces joined, then the system scale in parentheses and a full
    // stop.
    const QString menor = QStringLiteral("No es posible indicar una escala menor a la escala del sistema operativo");
    const QString maximo = QStringLiteral(" o al valor máximo soportado por Velora");
    // At 96 ppi the accepted range is 100 to 175; values outside it are refused with no message,
    // and text that is not a whole number gives no value at all.
    QTest::newRow("100 at 96") << 96 << "100" << false << true << true << 100 << "";
    QTest::newRow("175 at 96") << 96 << "175" << false << true << true << 175 << "";
    QTest::newRow("99 at 96") << 96 << "99" << false << false << true << 99 << "";
    QTest::newRow("176 at 96") << 96 << "176" << false << false << true << 176 << "";
    QTest::newRow("abc") << 96 << "abc" << false << false << false << 0 << "";
    QTest::newRow("empty") << 96 << "" << false << false << false << 0 << "";
    QTest::newRow("decimal") << 96 << "125.5" << false << false << false << 0 << "";
    QTest::newRow("125 at 120") << 120 << "125" << false << true << true << 125 << "";
    // Below a system scale above 100 the message names that scale, here 125.
    QTest::newRow("110 at 120") << 120 << "110" << false << false << true << 110 << menor + " (125%).";
    QTest::newRow("125 at 144") << 144 << "125" << false << false << true << 125 << menor + " (150%).";
    QTest::newRow("150 at 144") << 144 << "150" << false << true << true << 150 << "";
    // Above 175 ppi even 175 is refused, and the message adds the maximum phrase and names 175,
    // the capped scale.
    QTest::newRow("175 at 192") << 192 << "175" << false << false << true << 175
                                << menor + maximo + " (175%).";
    QTest::newRow("175 at 216") << 216 << "175" << false << false << true << 175
                                << menor + maximo + " (175%).";
    QTest::newRow("100 at 240") << 240 << "100" << false << false << true << 100
                                << menor + maximo + " (175%).";
    // 180 is above the maximum and is refused without a message even at 216 ppi.
    QTest::newRow("out of range is silent at 216") << 216 << "180" << false << false << true << 180 << "";
    // With the system check any whole number is accepted; at 96 and 144 ppi it is kept as typed,
    // at 192 and 216 ppi the value becomes 175.
    QTest::newRow("system check passes anything") << 96 << "20" << true << true << true << 20 << "";
    QTest::newRow("system check at 144 keeps the value") << 144 << "130" << true << true << true << 130 << "";
    QTest::newRow("system check caps at 192") << 192 << "130" << true << true << true << 175 << "";
    QTest::newRow("system check caps at 216") << 216 << "100" << true << true << true << 175 << "";
    QTest::newRow("system check, not a number") << 216 << "x" << true << false << false << 0 << "";
}

void TestEscalamientoReglas::validarEscala()
{
    QFETCH(int, ppi);
    QFETCH(QString, texto);
    QFETCH(bool, validarSO);
    QFETCH(bool, valida);
    QFETCH(bool, conValor);
    QFETCH(int, valor);
    QFETCH(QString, mensaje);
    const TValidacionEscala resultado = ValidarEscala(texto, ppi, validarSO);
    QCOMPARE(resultado.Valida, valida);
    QCOMPARE(resultado.ConValor, conValor);
    // Valor is checked only when a number was read; without one the rows leave it unchecked.
    if (conValor)
        QCOMPARE(resultado.Valor, valor);
    QCOMPARE(resultado.Mensaje, mensaje);
}

void TestEscalamientoReglas::claveVentana_data()
{
    QTest::addColumn<int>("anio");
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("clave");
    // Raw strings keep the backslashes literal; the year 0 is written as is, and an empty module
    // leaves two backslashes side by side.
    QTest::newRow("before the version table, no module")
        << 0 << "" << "Ventana principal" << R"(\Software\Velora\0\\Ventana principal)";
    QTest::newRow("release year, no module")
        << 2026 << "" << "Conexiones" << R"(\Software\Velora\2026\\Conexiones)";
    QTest::newRow("module of the suite")
        << 2026 << "Contabilidad" << "Pólizas" << R"(\Software\Velora\2026\Contabilidad\Pólizas)";
    // An empty caption leaves the key ending in the separator.
    QTest::newRow("empty caption") << 0 << "" << "" << R"(\Software\Velora\0\\)";
}

void TestEscalamientoReglas::claveVentana()
{
    QFETCH(int, anio);
    QFETCH(QString, modulo);
    QFETCH(QString, titulo);
    QFETCH(QString, clave);
    QCOMPARE(ClaveVentana(anio, modulo, titulo), clave);
}

void TestEscalamientoReglas::nombreBarra_data()
{
    QTest::addColumn<int>("indice");
    QTest::addColumn<QString>("nombre");
    // Only indexes 0 and 1 have their own names; any other becomes "Barra" and the number.
    QTest::newRow("0") << 0 << "Barra de menús";
    QTest::newRow("1") << 1 << "Barra de herramientas";
    QTest::newRow("2") << 2 << "Barra 2";
    QTest::newRow("12") << 12 << "Barra 12";
}

void TestEscalamientoReglas::nombreBarra()
{
    QFETCH(int, indice);
    QFETCH(QString, nombre);
    QCOMPARE(NombreBarra(indice), nombre);
}

void TestEscalamientoReglas::ajustarAlEscritorio_data()
{
    QTest::addColumn<QRect>("ventana");
    QTest::addColumn<QRect>("ajustada");
    // A desktop of 800 × 600.
    QTest::newRow("inside") << QRect(10, 20, 300, 200) << QRect(10, 20, 300, 200);
    QTest::newRow("left of the desktop") << QRect(-10, 20, 300, 200) << QRect(0, 20, 300, 200);
    QTest::newRow("above the desktop") << QRect(10, -5, 300, 200) << QRect(10, 0, 300, 200);
    // A window running past the right or bottom edge is moved to 0 on that axis, not slid back
    // until it touches the edge: x 600 + 300 > 800 gives x 0.
    QTest::newRow("past the right edge") << QRect(600, 20, 300, 200) << QRect(0, 20, 300, 200);
    QTest::newRow("past the bottom edge") << QRect(10, 500, 300, 200) << QRect(10, 0, 300, 200);
    QTest::newRow("wider than the desktop") << QRect(-10, 20, 1000, 200) << QRect(0, 20, 800, 200);
    QTest::newRow("taller than the desktop") << QRect(10, 50, 300, 700) << QRect(10, 0, 300, 600);
    // A window the same size as the desktop at the origin stays as it is.
    QTest::newRow("exactly the desktop") << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600);
}

void TestEscalamientoReglas::ajustarAlEscritorio()
{
    QFETCH(QRect, ventana);
    QFETCH(QRect, ajustada);
    // All rows share one 800 × 600 desktop, given only as a size, so its origin is 0, 0.
    QCOMPARE(AjustarAlEscritorio(ventana, QSize(800, 600)), ajustada);
}

void TestEscalamientoReglas::centroEscritorio()
{
    // (800 − 300) ÷ 2 = 250 and (600 − 200) ÷ 2 = 200.
    QCOMPARE(CentroEscritorio(QSize(300, 200), QSize(800, 600)), QPoint(250, 200));
    // Odd leftovers are truncated, not rounded to even: 499 ÷ 2 gives 249 and 399 ÷ 2 gives 199.
    QCOMPARE(CentroEscritorio(QSize(301, 201), QSize(800, 600)), QPoint(249, 199));
    // Wider than the desktop: it starts left of it, and the desktop rule then brings it back.
    QCOMPARE(CentroEscritorio(QSize(1000, 200), QSize(800, 600)), QPoint(-100, 200));
}

// The slots run without an application object, so every rule tested here is called with no
// QCoreApplication in place.
QTEST_APPLESS_MAIN(TestEscalamientoReglas)
#include "tst_escalamiento_reglas.moc"

// Shows the calculator on the current display, part way through a calculation with the mouse
// over a key, and saves what it looks like to the PNG file named on the command line; a
// calculator edit goes beside it, in the same name with "-edit" added.
#include "CalculadoraFrm.h"
#include "DBEditCalc.h"
#include "EscalamientoFuncsVlr.h"
#include "FormatSettings.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    AplicarFormatoEsMx();
    QApplication application(argc, argv);
    TvlrEscalamientoFuncs::CrearEscalamientoFuncs();
    const QString tahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(tahoma))
        QFontDatabase::addApplicationFont(tahoma);
    const QString destino =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kornexa-calculator.png");

    TCalculadoraForm form(nullptr);
    form.Estado().Iniciar(1234567.891234);
    form.Estado().IniciarOperacion(u'+');
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the calculator was not shown\n");
        return 1;
    }
    QTest::keyClicks(&form, "250.5");
    QTest::mouseMove(form.Panel8);
    QTest::qWait(200);
    if (!form.grab().save(destino)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(destino));
        return 1;
    }
    std::printf("%s\n", qPrintable(destino));

    QWidget ventana;
    ventana.resize(160, 40);
    TvlrDBEditCalc edit(&ventana);
    edit.setGeometry(10, 8, 140, 24);
    edit.setText(QStringLiteral("1234.5"));
    ventana.show();
    if (!QTest::qWaitForWindowExposed(&ventana))
        return 1;
    QTest::qWait(100);
    QString destinoEdit = destino;
    destinoEdit.insert(destino.endsWith(QLatin1String(".png")) ? destino.size() - 4 : destino.size(),
                       QStringLiteral("-edit"));
    if (!ventana.grab().scaled(ventana.size() * 3).save(destinoEdit))
        return 1;
    std::printf("%s\n", qPrintable(destinoEdit));
    return 0;
}

// Opens the kit's edit menu over a kit edit with part of its text selected and text on the
// clipboard, and saves what the menu looks like to the PNG file named on the command line (three
// times its size, so that the glyphs can be seen); the what's-this menu goes beside it, in the same
// name with "-queesesto" added.
#include "ButtonVlr.h"
#include "DBEditVlr.h"
#include "EscalamientoFuncsVlr.h"
#include "FormatSettings.h"
#include "PopupMenuVlr.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QTest>
#include <QWindow>

#include <cstdio>

namespace {

bool Guardar(QMenu *aMenu, const QString &aDestino)
{
    if (!aMenu || !QTest::qWaitForWindowExposed(aMenu))
        return false;
    QTest::qWait(200);
    const QPixmap imagen = aMenu->grab();
    if (!imagen.scaled(imagen.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(aDestino))
        return false;
    std::printf("%s\n", qPrintable(aDestino));
    aMenu->close();
    return true;
}

QMenu *ClicDerecho(QWidget *aForm, QWidget *aControl)
{
    QTest::mouseClick(aForm->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      aControl->mapTo(aForm, QPoint(8, aControl->height() / 2)));
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

} // namespace

int main(int argc, char **argv)
{
    AplicarFormatoEsMx();
    QApplication application(argc, argv);
    TvlrEscalamientoFuncs::CrearEscalamientoFuncs();
    const QString tahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(tahoma))
        QFontDatabase::addApplicationFont(tahoma);
    const QString destino = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kornexa-menu.png");

    QWidget ventana;
    ventana.resize(260, 90);
    auto *edit = new TvlrDBEdit(&ventana);
    edit->setGeometry(10, 10, 200, 24);
    auto *boton = new TvlrButton(QStringLiteral("&Aceptar"), &ventana);
    boton->setGeometry(10, 50, 75, 22);
    AsignarPopupMenus(&ventana);
    ventana.show();
    ventana.activateWindow();
    if (!QTest::qWaitForWindowExposed(&ventana)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    edit->setFocus();
    QTest::keyClicks(edit, "Texto de prueba");
    edit->setSelection(0, 5);
    QGuiApplication::clipboard()->setText(QStringLiteral("copiado"));

    if (!Guardar(ClicDerecho(&ventana, edit), destino)) {
        std::fprintf(stderr, "cannot show or save the edit menu\n");
        return 1;
    }
    QString destinoQueEs = destino;
    destinoQueEs.insert(destino.endsWith(QLatin1String(".png")) ? destino.size() - 4 : destino.size(),
                        QStringLiteral("-queesesto"));
    if (!Guardar(ClicDerecho(&ventana, boton), destinoQueEs)) {
        std::fprintf(stderr, "cannot show or save the what's-this menu\n");
        return 1;
    }
    return 0;
}

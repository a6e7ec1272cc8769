#include "ApplicationVlr.h"
#include "AyudaContexto.h"
#include "DBEditVlrShared.h"
#include "DialogsSp.h"
#include "EscalamientoFuncsVlr.h"
#include "FormatSettings.h"
#include "IconoPrograma.h"
#include "MttoConexionesFrm.h"
#include "PantallaGrafica.h"
#include "RegisterStyleHookColorsVlr.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The arguments are the launcher's (a connection name), never toolkit options: Qt sees only the
    // program name, so a name such as "-reverse" is neither taken away nor obeyed.
    QStringList argumentos;
    for (int i = 1; i < argc; ++i)
        argumentos << QString::fromLocal8Bit(argv[i]);
    // Without a display the toolkit would abort: say so and end as if cancelled, nothing done.
    const QString sinPantalla = MotivoSinPantalla();
    if (!sinPantalla.isEmpty()) {
        std::fprintf(stderr, "%s\n", sinPantalla.toLocal8Bit().constData());
        return 0;
    }
    int soloPrograma = 1;
    AplicarFormatoEsMx();
    QApplication application(soloPrograma, argv);
    QApplication::setWindowIcon(IconoPrograma());
    // The dialog decides when the process ends; a message box closing first must not end it.
    application.setQuitOnLastWindowClosed(false);
    TvlrEscalamientoFuncs::CrearEscalamientoFuncs();
    RegistrarStyleHooksVlr();
    // The dialogs are laid out for Tahoma; Wine's metric-compatible copy is used where installed.
    const QString tahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(tahoma))
        QFontDatabase::addApplicationFont(tahoma);

    SetApplicationHelpFile(HelpFileBesideProgram());
    SetKitErrorBox([](const QString &aMessage) { ShowException(aMessage); });
    SetAppHelpRequest([](int aHelpContext, const QString &) { ApplicationHelpCommand(HELP_CONTEXT, aHelpContext); });

    return EjecutarDialogo(argumentos);
}

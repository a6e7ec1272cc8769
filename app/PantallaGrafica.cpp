#include "PantallaGrafica.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <X11/Xlib.h>

namespace {

QStringList PlataformasQt()
{
    const QString pedidas = qEnvironmentVariable("QT_QPA_PLATFORM");
    QStringList plataformas;
    // A list separated by ";" is tried in order; ":" starts a platform's own options.
    for (const QString &pedida : pedidas.split(u';', Qt::SkipEmptyParts))
        plataformas << pedida.section(u':', 0, 0).trimmed();
    if (!plataformas.isEmpty())
        return plataformas;
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland"))
        plataformas << QStringLiteral("wayland");
    plataformas << QStringLiteral("xcb");
    return plataformas;
}

bool HayPantallaX11()
{
    Display *pantalla = XOpenDisplay(nullptr);
    if (!pantalla)
        return false;
    XCloseDisplay(pantalla);
    return true;
}

bool HayPantallaWayland()
{
    QString socket = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    if (QDir::isRelativePath(socket)) {
        const QString carpeta = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (carpeta.isEmpty())
            return false;
        socket = QDir(carpeta).filePath(socket);
    }
    return QFileInfo::exists(socket);
}

} // namespace

QString MotivoSinPantalla()
{
    for (const QString &plataforma : PlataformasQt()) {
        if (plataforma == QStringLiteral("xcb")) {
            if (HayPantallaX11())
                return {};
        } else if (plataforma == QStringLiteral("wayland")) {
            if (HayPantallaWayland())
                return {};
        } else {
            return {};
        }
    }
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("kornexa: no hay pantalla gráfica (la variable DISPLAY no está definida); "
                              "la ventana de conexiones no se abrió y no se cambió nada.");
    return QStringLiteral("kornexa: no se pudo abrir la pantalla gráfica \"%1\"; "
                          "la ventana de conexiones no se abrió y no se cambió nada.")
        .arg(display);
}

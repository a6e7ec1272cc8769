/*
 * Checks for a usable display before Qt starts. It takes the platforms Qt would try, probes each
 * one in order, and returns empty at the first success. Otherwise it returns a message built from
 * DISPLAY.
 */
#include "PantallaGrafica.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <xcb/xcb.h>

namespace {

QStringList PlataformasQt()
{
    const QString pedidas = qEnvironmentVariable("QT_QPA_PLATFORM");
    QStringList plataformas;
    // A list separated by ";" is tried in order; ":" starts a platform's own options.
    for (const QString &pedida : pedidas.split(u';', Qt::SkipEmptyParts))
        plataformas << pedida.section(u':', 0, 0).trimmed();
    // An empty variable, or one holding only separators, yields no names and falls through to the
    // defaults.
    if (!plataformas.isEmpty())
        return plataformas;
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland"))
        plataformas << QStringLiteral("wayland");
    plataformas << QStringLiteral("xcb");
    return plataformas;
}

// A bare connection: the setup exchange answers whether the display accepts us, without the
// extension queries a full Xlib display makes before the toolkit makes its own.
bool HayPantallaX11()
{
    // A null name makes xcb use DISPLAY; a failed connect still returns an object, which is freed
    // either way.
    xcb_connection_t *pantalla = xcb_connect(nullptr, nullptr);
    const bool abierta = xcb_connection_has_error(pantalla) == 0;
    xcb_disconnect(pantalla);
    return abierta;
}

bool HayPantallaWayland()
{
    // "wayland-0" with XDG_RUNTIME_DIR "/run/user/1000" becomes "/run/user/1000/wayland-0"; an
    // absolute socket path is checked as it stands.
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
            // Any other platform name counts as found without a probe, even when names after it
            // are never tried.
            return {};
        }
    }
    // The message depends on DISPLAY alone, even when only Wayland was probed.
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("kornexa: no hay pantalla gráfica (la variable DISPLAY no está definida); "
                              "la ventana de conexiones no se abrió y no se cambió nada.");
    return QStringLiteral("kornexa: no se pudo abrir la pantalla gráfica \"%1\"; "
                          "la ventana de conexiones no se abrió y no se cambió nada.")
        .arg(display);
}

#pragma once

#include <QString>

// Without a display, the toolkit's start-up ends the process with an abort. This looks first,
// for the platforms Qt would try (QT_QPA_PLATFORM, else Wayland in a Wayland session and then
// X11): X11 by opening DISPLAY, Wayland by its socket. Other platforms (offscreen, ...) need no
// display. Returns an empty text when one of them finds a display, else the one-line Spanish
// message that says why the dialog cannot be shown.
QString MotivoSinPantalla();

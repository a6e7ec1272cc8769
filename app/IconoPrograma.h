#pragma once

#include <QIcon>

// The package's icon (kornexa.svg, the one the desktop entry names), compiled into the program and
// drawn at the usual icon sizes, so the window shows it without the SVG icon plugin.
QIcon IconoPrograma();

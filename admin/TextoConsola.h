#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Text for a terminal and for scripts.

// Columns the text takes on a terminal: composed (NFC) letters one each, combining marks and
// format characters none, East Asian wide and full-width characters two.
int AnchoEnPantalla(const QString &aTexto);

// What a terminal cannot show in one cell line: control characters become spaces.
QString TextoVisible(const QString &aTexto);

// Rows of cells in columns two spaces apart, each as wide as its widest cell on screen; the last
// column is not padded, so no line ends in spaces. Every line ends with "\n".
QString TablaAlineada(const QList<QStringList> &aFilas);

// A JSON string literal: UTF-8 text stays as it is, quotes, backslashes and control characters
// are escaped.
QString CadenaJson(const QString &aTexto);

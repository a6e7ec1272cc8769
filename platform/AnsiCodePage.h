#pragma once

#include <QByteArray>
#include <QString>

// The system's ANSI code page (Windows-1252). Characters it cannot hold become '?'.
namespace AnsiCodePage {

QByteArray fromUnicode(const QString &text);

} // namespace AnsiCodePage

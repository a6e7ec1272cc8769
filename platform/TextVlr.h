#pragma once

#include <QString>

// The suite's trim: every character up to U+0020 (control characters and the space) is removed at
// both ends; other Unicode white space is kept.
QString TrimControl(const QString &aText);

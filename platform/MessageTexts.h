#pragma once

#include <QString>

// Process-wide texts of the message dialogs that code without widgets writes.

// The formatted suite version ("7.22.0"); the version table writes it when it loads.
extern QString TextoVersion;
// A second version text beside it; the version table empties it when it loads.
extern QString TextoVersionAdicional;

// The application title, the caption of every message box. Until the application sets
// one, it is the program file's name without its folder, cut at its first ".", with every
// letter after the first in lower case.
QString ApplicationTitle();
void SetApplicationTitle(const QString &aTitle);
// Back to the title derived from the program file's name.
void ResetApplicationTitle();

// The title derived from a program file path by the rule above.
QString ApplicationTitleFromProgram(const QString &aProgramPath);

#pragma once

#include <QString>

// The reason behind a failed file operation in the user's words: Spanish, as every other text the
// suite shows, whatever language the system runs in. An unknown code is named by its number.
QString TextoErrorDelSistema(int aCodigo);

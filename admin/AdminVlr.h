#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// kornexa-admin's commands over the connection catalogue. Changes go through the catalogue's
// Aplicar, the dialog's save path: the stored list is read again, changed and written with one
// flush under one hold of the settings file's lock.

// Exit codes: the dialog's for what was done, then the refusals and the usual ones of command-line
// tools for a wrong call (EX_USAGE) and a file that could not be read or written (EX_IOERR).
namespace CodigoAdmin {
constexpr int Nada = 0;
constexpr int Registrada = 1;
constexpr int Reemplazada = 2;
constexpr int Eliminada = 3;
constexpr int Rechazada = 4;
constexpr int SinBaseDeDatos = 5;
constexpr int Uso = 64;
constexpr int ErrorDeArchivo = 74;
} // namespace CodigoAdmin

struct TConsolaAdmin
{
    std::function<void(const QString &aTexto)> Salida;   // standard output
    std::function<void(const QString &aTexto)> Error;    // standard error
    // Asks aPregunta on the terminal and returns the answer; nothing when there is no terminal.
    std::function<std::optional<QString>(const QString &aPregunta)> Preguntar;
    // The same without showing what is typed (a password).
    std::function<std::optional<QString>(const QString &aPregunta)> PreguntarOculto;
    // Text read from standard input (an import from "-").
    std::function<QByteArray()> LeerEntrada;
};

// Runs one command line (the arguments after the program's name); returns the exit code.
int EjecutarAdmin(const QStringList &aArgumentos, const TConsolaAdmin &aConsola);


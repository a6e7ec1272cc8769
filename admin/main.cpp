/*
 * Builds the real terminal for the admin commands: output and errors go to the process's streams
 * as UTF-8, and questions are asked on the terminal. The arguments reach EjecutarAdmin without Qt
 * reading them.
 */
#include "AdminVlr.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

void Escribir(std::FILE *aFlujo, const QString &aTexto)
{
    const QByteArray bytes = aTexto.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), aFlujo);
    // Each write is flushed, so prompts on standard error and results on standard output appear in
    // the order they were written.
    std::fflush(aFlujo);
}

std::optional<QString> Preguntar(const QString &aPregunta, bool aOculto)
{
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    Escribir(stderr, aPregunta);
    struct termios antes;
    // Echo is turned off only when the current settings could be read, so they can be put back.
    // TCSAFLUSH drops any input typed before the prompt.
    const bool sinEco = aOculto && ::tcgetattr(STDIN_FILENO, &antes) == 0;
    if (sinEco) {
        struct termios oculto = antes;
        oculto.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &oculto);
    }
    QByteArray linea;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        linea.append(char(c));
    if (sinEco) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &antes);
        Escribir(stderr, QStringLiteral("\n"));   // the Enter that was not shown
    }
    // End of input before a newline still returns what was read, possibly an empty string, not
    // nothing.
    return QString::fromLocal8Bit(linea);
}

} // namespace

int main(int argc, char *argv[])
{
    // Connection names may look like Qt's own options: Qt sees only the program's name.
    QStringList argumentos;
    for (int i = 1; i < argc; ++i)
        argumentos << QString::fromLocal8Bit(argv[i]);
    // argc is kept in a variable that lives as long as the application object, which holds a
    // reference to it.
    int soloPrograma = 1;
    QCoreApplication application(soloPrograma, argv);

    TConsolaAdmin consola;
    consola.Salida = [](const QString &aTexto) { Escribir(stdout, aTexto); };
    consola.Error = [](const QString &aTexto) { Escribir(stderr, aTexto); };
    consola.Preguntar = [](const QString &aPregunta) { return Preguntar(aPregunta, false); };
    consola.PreguntarOculto = [](const QString &aPregunta) { return Preguntar(aPregunta, true); };
    consola.LeerEntrada = [] {
        QFile entrada;
        return entrada.open(stdin, QIODevice::ReadOnly) ? entrada.readAll() : QByteArray();
    };
    return EjecutarAdmin(argumentos, consola);
}

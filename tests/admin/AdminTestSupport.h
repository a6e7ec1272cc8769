/*
 * Test fixtures that run kornexa-admin as a child process against settings kept in a temporary
 * folder. TEntornoAdmin creates the folder tree and sets the environment variables that lead to
 * it; Iniciar copies that environment into the child at start, so the program opens the same
 * ProgramData.xml. Tests seed and read connections with Sembrar and Guardadas, start the program
 * with Iniciar or Correr, and collect its exit code and output through Terminar into a
 * TSalidaAdmin.
 */
#pragma once

// Runs the real kornexa-admin against a settings file in a temporary folder.

#include "XmlRegistryVlr.h"
#include "../support/StoredConnections.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

struct TSalidaAdmin
{
    // Stays -1 when the program did not finish within the wait or did not exit normally.
    int Codigo = -1;
    QString Salida;
    QString Error;
    QStringList LineasError() const { return Error.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

using TConexionSembrada = TConexionGuardada;

// Lets QCOMPARE print both connections when a comparison between them fails.
inline char *toString(const TConexionSembrada &c)
{
    return QTest::toString(QStringLiteral("{%1, %2, %3, %4, %5}")
                               .arg(c.Nombre)
                               .arg(c.TipoAcceso)
                               .arg(c.Servidor)
                               .arg(c.Protocolo)
                               .arg(c.Carpeta));
}

// The settings folders of one test; the test process itself points at them too, so it can fill
// and read the file through the registry.
class TEntornoAdmin
{
public:
    TEntornoAdmin()
    {
        QDir raiz(FDir.path());
        raiz.mkpath(QStringLiteral("common/Velora"));
        raiz.mkpath(QStringLiteral("local"));
        raiz.mkpath(QStringLiteral("run"));
        // The runtime folder is readable, writable and enterable only by its owner.
        QFile::setPermissions(FDir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // These are set for the whole test process and are not restored on destruction; each new
        // TEntornoAdmin points them at its own folder.
        qputenv("VELORA_COMMON_APPDATA", FDir.filePath(QStringLiteral("common")).toLocal8Bit());
        qputenv("VELORA_LOCAL_APPDATA", FDir.filePath(QStringLiteral("local")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", FDir.filePath(QStringLiteral("run")).toLocal8Bit());
    }

    QString Ruta(const QString &aNombre) const { return FDir.filePath(aNombre); }
    QString Archivo() const { return FDir.filePath(QStringLiteral("common/Velora/ProgramData.xml")); }

    QByteArray Bytes(const QString &aArchivo = {}) const
    {
        // No argument means the settings file; an unreadable file gives empty bytes.
        QFile file(aArchivo.isEmpty() ? Archivo() : aArchivo);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void Sembrar(const QList<TConexionSembrada> &aConexiones) const { GuardarConexiones(aConexiones); }

    QList<TConexionSembrada> Guardadas() const { return LeerConexionesGuardadas(); }

    QStringList Nombres() const
    {
        QStringList nombres;
        for (const TConexionSembrada &c : Guardadas())
            nombres << c.Nombre;
        return nombres;
    }

    // Starts the program; the caller waits.
    std::unique_ptr<QProcess> Iniciar(const QStringList &aArgumentos,
                                      const std::function<void(QProcess &)> &aAntes = {}) const
    {
        auto proceso = std::make_unique<QProcess>();
        // The copy is taken now, so it carries the variables the constructor set; LANG makes the
        // program's output UTF-8, which Terminar decodes.
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        proceso->setProcessEnvironment(entorno);
        // aAntes runs before start, so it can still change channels or the environment.
        if (aAntes)
            aAntes(*proceso);
        proceso->start(QStringLiteral(KORNEXA_ADMIN), aArgumentos);
        return proceso;
    }

    static TSalidaAdmin Terminar(QProcess &aProceso)
    {
        TSalidaAdmin salida;
        // Waits up to 30 s; on a timeout or a crash, the texts stay empty too.
        if (!aProceso.waitForFinished(30000) || aProceso.exitStatus() != QProcess::NormalExit)
            return salida;
        salida.Codigo = aProceso.exitCode();
        salida.Salida = QString::fromUtf8(aProceso.readAllStandardOutput());
        salida.Error = QString::fromUtf8(aProceso.readAllStandardError());
        return salida;
    }

    TSalidaAdmin Correr(const QStringList &aArgumentos, const QByteArray &aEntrada = {}) const
    {
        auto proceso = Iniciar(aArgumentos);
        // Closing the write channel gives the program end of input after aEntrada.
        proceso->write(aEntrada);
        proceso->closeWriteChannel();
        return Terminar(*proceso);
    }

private:
    QTemporaryDir FDir;
};

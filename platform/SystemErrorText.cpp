/*
 * Turns an errno code into a fixed Spanish sentence through one switch over common file and
 * resource errors. Every other code, including 0 and negative values, falls to the default and is
 * shown by its number, so 9999 gives "Error del sistema 9999". The texts are constants, so the
 * result never depends on the system's locale.
 */
#include "SystemErrorText.h"

#include <cerrno>

QString TextoErrorDelSistema(int aCodigo)
{
    switch (aCodigo) {
    // Each case is one errno constant, and two constants sharing a value could not both be listed,
    // since duplicate case values do not compile.
    case EPERM: return QStringLiteral("Operación no permitida");
    case ENOENT: return QStringLiteral("No existe el archivo o la carpeta");
    case EINTR: return QStringLiteral("Llamada al sistema interrumpida");
    case EIO: return QStringLiteral("Error de entrada/salida");
    case EAGAIN: return QStringLiteral("Recurso no disponible temporalmente");
    case ENOMEM: return QStringLiteral("No hay memoria suficiente");
    case EACCES: return QStringLiteral("Permiso denegado");
    case EBUSY: return QStringLiteral("Dispositivo o recurso ocupado");
    case EEXIST: return QStringLiteral("El archivo ya existe");
    case EXDEV: return QStringLiteral("Enlace entre dispositivos no válido");
    case ENOTDIR: return QStringLiteral("No es una carpeta");
    case EISDIR: return QStringLiteral("Es una carpeta");
    case EINVAL: return QStringLiteral("No es un archivo normal");
    case ENFILE: return QStringLiteral("Demasiados archivos abiertos en el sistema");
    case EMFILE: return QStringLiteral("Demasiados archivos abiertos");
    case ETXTBSY: return QStringLiteral("Archivo de texto ocupado");
    case EFBIG: return QStringLiteral("Archivo demasiado grande");
    case ENOSPC: return QStringLiteral("No queda espacio en el dispositivo");
    case EROFS: return QStringLiteral("Sistema de archivos de sólo lectura");
    case EMLINK: return QStringLiteral("Demasiados enlaces");
    case ENAMETOOLONG: return QStringLiteral("Nombre de archivo demasiado largo");
    case ELOOP: return QStringLiteral("Demasiados niveles de enlaces simbólicos");
    case EDQUOT: return QStringLiteral("Cuota de disco superada");
    // QString::arg fills %1 with the decimal code, e.g. -3 gives "Error del sistema -3".
    default: return QStringLiteral("Error del sistema %1").arg(aCodigo);
    }
}

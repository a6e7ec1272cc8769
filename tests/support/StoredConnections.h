/*
 * Writes and reads connection entries in the machine-wide settings file through TxmlRegistry, one
 * subkey per connection named after it, each holding four values under fixed names.
 * GuardarConexiones opens each subkey with creation allowed, writes it and closes it.
 * LeerConexionesGuardadas opens the parent read-only, lists its subkey names and reads each one
 * back into a TConexionGuardada. Tests can then compare a prepared or saved list with the
 * defaulted operator==.
 */
#pragma once

#include "XmlRegistryVlr.h"

#include <QList>
#include <QString>
#include <QStringList>

// A connection as the machine-wide settings file stores it, for tests that prepare that file or
// check what a save left in it.
struct TConexionGuardada
{
    QString Nombre;
    qint32 TipoAcceso = 1;
    QString Servidor;
    qint32 Protocolo = 0;
    QString Carpeta;

    bool operator==(const TConexionGuardada &) const = default;
};

// Adds or overwrites the named entries; subkeys that are not in aConexiones are left as they are.
inline void GuardarConexiones(const QList<TConexionGuardada> &aConexiones)
{
    TxmlRegistry registro;
    for (const TConexionGuardada &c : aConexiones) {
        registro.OpenKey(QStringLiteral("\\Software\\Velora\\Conexiones\\") + c.Nombre, true);
        registro.WriteInteger(QStringLiteral("Tipo de acceso"), c.TipoAcceso);
        registro.WriteString(QStringLiteral("Nombre del servidor"), c.Servidor);
        registro.WriteInteger(QStringLiteral("Protocolo"), c.Protocolo);
        registro.WriteString(QStringLiteral("Directorio de datos"), c.Carpeta);
        registro.CloseKey();
    }
}

// In stored order.
inline QList<TConexionGuardada> LeerConexionesGuardadas()
{
    TxmlRegistry registro;
    registro.SetAccess(KEY_READ);
    QList<TConexionGuardada> result;
    // When the parent key does not exist, the result is an empty list rather than a failure.
    if (!registro.OpenKey(QStringLiteral("\\Software\\Velora\\Conexiones"), false))
        return result;
    QStringList nombres;
    registro.GetKeyNames(nombres);
    for (const QString &nombre : std::as_const(nombres)) {
        registro.OpenKey(QStringLiteral("\\Software\\Velora\\Conexiones\\") + nombre, false);
        result.append({nombre, registro.ReadInteger(QStringLiteral("Tipo de acceso")),
                       registro.ReadString(QStringLiteral("Nombre del servidor")),
                       registro.ReadInteger(QStringLiteral("Protocolo")),
                       registro.ReadString(QStringLiteral("Directorio de datos"))});
    }
    return result;
}

#pragma once

#include <QString>

// Logon name of the user running the process.
class IVlrUserName
{
public:
    virtual ~IVlrUserName() = default;
    virtual QString CurrentUserName() const = 0;
};

// Name from the password database for the effective user; when that entry cannot be read,
// $USER, then $LOGNAME, then "Desconocido", so the per-user section always has a name.
class TvlrSystemUserName : public IVlrUserName
{
public:
    QString CurrentUserName() const override;
};

inline const QString kNombreUsuarioDesconocido = QStringLiteral("Desconocido");

// The process's user-name source.
const IVlrUserName &SystemUserName();

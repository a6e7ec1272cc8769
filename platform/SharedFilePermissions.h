#pragma once

#include <QString>
#include <QStringList>

// Groups whose members administer a Linux machine, in the order they are looked for.
inline const QStringList AdministratorGroups = {QStringLiteral("sudo"), QStringLiteral("wheel"),
                                                QStringLiteral("admin")};

// Makes a shared file readable by everyone and writable only by its owner and the administrators:
// extended access entries are dropped, the group becomes the first administrators' group the
// machine has (root's when none) where this process may hand it over, and the mode becomes
// rw-rw-r-- (rw-r--r-- when the group stayed another). False when any step was refused; what
// could be done stays done.
// Acts on the folder's entry itself and nothing else: never through a link, only on a regular
// file with no other name than aPath and, when given, aHistoryCopy (a second name of the same file).
bool RestrictSharedFileWrites(const QString &aPath, const QString &aHistoryCopy = QString());

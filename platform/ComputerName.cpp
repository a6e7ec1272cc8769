#include "ComputerName.h"

#include <unistd.h>

#include <climits>

std::optional<QString> ComputerNameFromHostName(const QString &aHostName)
{
    QString name = aHostName.trimmed();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty() || name.size() > kMaxComputerNameLength)
        return std::nullopt;
    return name.toUpper();
}

std::optional<QString> ComputerName()
{
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return std::nullopt;
    return ComputerNameFromHostName(QString::fromLocal8Bit(host));
}

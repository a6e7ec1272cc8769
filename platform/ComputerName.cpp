/*
 * Answers this computer's name from one process-wide source, created as the system one on first
 * use and replaceable by tests. Host names are cut at the first dot and upper-cased.
 */
#include "ComputerName.h"

#include <unistd.h>

#include <climits>

namespace {

std::unique_ptr<IVlrComputerName> &sourceSlot()
{
    static std::unique_ptr<IVlrComputerName> source;
    return source;
}

} // namespace

std::optional<QString> ComputerNameFromHostName(const QString &aHostName)
{
    QString name = aHostName.trimmed();
    const qsizetype dot = name.indexOf(u'.');
    // "pc1.lan" becomes "pc1", then "PC1".
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty() || name.size() > kMaxComputerNameLength)
        return std::nullopt;
    return name.toUpper();
}

std::optional<QString> TvlrSystemComputerName::ComputerName() const
{
    char host[HOST_NAME_MAX + 1] = {};
    // One zeroed byte is held back, so a truncated name still ends in zero.
    if (gethostname(host, sizeof host - 1) != 0)
        return std::nullopt;
    return ComputerNameFromHostName(QString::fromLocal8Bit(host));
}

const IVlrComputerName &ComputerNameSource()
{
    auto &source = sourceSlot();
    // After SetComputerNameSource(nullptr), the system source is made again here.
    if (!source)
        source = std::make_unique<TvlrSystemComputerName>();
    return *source;
}

void SetComputerNameSource(std::unique_ptr<IVlrComputerName> aSource)
{
    sourceSlot() = std::move(aSource);
}

std::optional<QString> ComputerName()
{
    return ComputerNameSource().ComputerName();
}

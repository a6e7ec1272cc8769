#include "NetResourceProvider.h"

#include "SmbNetResourceProvider.h"

namespace {

// Four numbers and four text pointers, as the record sits in the system's buffer.
constexpr quint32 kFixedRecordSize = 4 * sizeof(quint32) + 4 * sizeof(void *);

quint32 textSize(const QString &aText)
{
    return aText.isNull() ? 0 : quint32((aText.size() + 1) * sizeof(char16_t));
}

std::unique_ptr<INetResourceProvider> &providerSlot()
{
    static std::unique_ptr<INetResourceProvider> provider;
    return provider;
}

} // namespace

quint32 NetResourceRecordSize(const TNetResourceRecord &aRecord)
{
    return kFixedRecordSize + textSize(aRecord.lpLocalName) + textSize(aRecord.lpRemoteName)
        + textSize(aRecord.lpComment) + textSize(aRecord.lpProvider);
}

quint32 ServeNetResourceBatch(std::deque<TNetResourceRecord> &aPending, std::size_t aMaxBatch,
                              quint32 &aCount, TNetResourceBuffer *aBuffer, quint32 &aBufferSize)
{
    if (aPending.empty()) {
        aCount = 0;
        return NetRes::ERROR_NO_MORE_ITEMS;
    }
    std::size_t wanted = aCount == NetRes::ALL_RECORDS ? aPending.size() : std::size_t(aCount);
    if (aMaxBatch > 0)
        wanted = std::min(wanted, aMaxBatch);
    wanted = std::min(wanted, aPending.size());
    if (wanted == 0) {
        aCount = 0;
        return NetRes::ERROR_INVALID_PARAMETER;
    }

    quint32 used = 0;
    std::size_t fitting = 0;
    if (aBuffer) {
        while (fitting < wanted) {
            const quint32 size = NetResourceRecordSize(aPending[fitting]);
            if (used + size > aBuffer->Capacity || used + size > aBufferSize)
                break;
            used += size;
            ++fitting;
        }
    }
    if (fitting == 0) {
        quint32 needed = 0;
        for (std::size_t i = 0; i < wanted; ++i)
            needed += NetResourceRecordSize(aPending[i]);
        aBufferSize = needed;
        aCount = 0;
        return NetRes::ERROR_MORE_DATA;
    }

    aBuffer->Records.assign(aPending.begin(), aPending.begin() + qsizetype(fitting));
    aPending.erase(aPending.begin(), aPending.begin() + qsizetype(fitting));
    aCount = quint32(fitting);
    return NetRes::NO_ERROR;
}

INetResourceProvider &NetResourceProvider()
{
    auto &provider = providerSlot();
    if (!provider)
        provider = std::make_unique<TvlrSmbNetResourceProvider>();
    return *provider;
}

void SetNetResourceProvider(std::unique_ptr<INetResourceProvider> aProvider)
{
    providerSlot() = std::move(aProvider);
}

/*
 * Sizes records, serves a level's records in batches the way the system browse call does, keeps
 * the open levels of providers that read each level whole, and hands out providers. A provider set
 * with SetNetResourceProvider sits in a shared slot. NetResourceProvider and NetResourceProviders
 * copy the slot under slotLock and wrap it in a TProviderBloqueado, whose calls all take that
 * provider's own lock. With no provider set, each call builds new providers that nothing else
 * shares.
 */
#include "NetResourceProvider.h"

#include "DnssdNetResourceProvider.h"
#include "SmbNetResourceProvider.h"
#include "WsdNetResourceProvider.h"

#include <mutex>

namespace {

// Four numbers and four text pointers, as the record sits in the system's buffer.
constexpr quint32 kFixedRecordSize = 4 * sizeof(quint32) + 4 * sizeof(void *);

quint32 textSize(const QString &aText)
{
    // A null text takes no bytes. Any other text, even an empty one, takes its UTF-16 units plus a
    // terminator: "nas" takes (3+1)*2 = 8 bytes.
    return aText.isNull() ? 0 : quint32((aText.size() + 1) * sizeof(char16_t));
}

// A provider set for the whole process, with the lock its calls share.
struct TProviderCompartido
{
    // Lock serializes every call into Provider across all walks that wrap it.
    std::mutex Lock;
    std::unique_ptr<INetResourceProvider> Provider;
};

// Hands every call to the shared provider under its lock.
class TProviderBloqueado : public INetResourceProvider
{
public:
    explicit TProviderBloqueado(std::shared_ptr<TProviderCompartido> aCompartido)
        : FCompartido(std::move(aCompartido))
    {
    }

    quint32 OpenEnum(quint32 aScope, quint32 aType, quint32 aUsage, const TNetResourceRecord *aContainer,
                     TNetEnumHandle &aHandle) override
    {
        const std::lock_guard lock(FCompartido->Lock);
        return FCompartido->Provider->OpenEnum(aScope, aType, aUsage, aContainer, aHandle);
    }
    quint32 EnumResource(TNetEnumHandle aHandle, quint32 &aCount, TNetResourceBuffer *aBuffer,
                         quint32 &aBufferSize) override
    {
        const std::lock_guard lock(FCompartido->Lock);
        return FCompartido->Provider->EnumResource(aHandle, aCount, aBuffer, aBufferSize);
    }
    quint32 CloseEnum(TNetEnumHandle aHandle) override
    {
        const std::lock_guard lock(FCompartido->Lock);
        return FCompartido->Provider->CloseEnum(aHandle);
    }

private:
    std::shared_ptr<TProviderCompartido> FCompartido;
};

std::mutex &slotLock()
{
    // The function-local static is created on first use. The slot is read or swapped only under
    // this lock, and the shared_ptr copied under it keeps the provider alive after the lock is
    // released.
    static std::mutex lock;
    return lock;
}

std::shared_ptr<TProviderCompartido> &providerSlot()
{
    static std::shared_ptr<TProviderCompartido> provider;
    return provider;
}

} // namespace

quint32 NetResourceRecordSize(const TNetResourceRecord &aRecord)
{
    // On a 64-bit build, a record with the remote name "\\nas" (5 units) and the provider "DNS-SD"
    // (6 units) takes 48 + 12 + 14 = 74 bytes.
    return kFixedRecordSize + textSize(aRecord.lpLocalName) + textSize(aRecord.lpRemoteName)
        + textSize(aRecord.lpComment) + textSize(aRecord.lpProvider);
}

quint32 ServeNetResourceBatch(std::deque<TNetResourceRecord> &aPending, std::size_t aMaxBatch,
                              quint32 &aCount, TNetResourceBuffer *aBuffer, quint32 &aBufferSize)
{
    // An empty level answers the end at once, even on a size query.
    if (aPending.empty()) {
        aCount = 0;
        return NetRes::ERROR_NO_MORE_ITEMS;
    }
    // ALL_RECORDS means every pending record; the count is then capped by aMaxBatch and by what is
    // left. With 10 pending, ALL_RECORDS and a maximum batch of 3, wanted is 3.
    std::size_t wanted = aCount == NetRes::ALL_RECORDS ? aPending.size() : std::size_t(aCount);
    if (aMaxBatch > 0)
        wanted = std::min(wanted, aMaxBatch);
    wanted = std::min(wanted, aPending.size());
    // The queue is not empty here, so only a requested count of 0 reaches this branch.
    if (wanted == 0) {
        aCount = 0;
        return NetRes::ERROR_INVALID_PARAMETER;
    }

    quint32 used = 0;
    std::size_t fitting = 0;
    if (aBuffer) {
        // Records are taken in order while the total fits both the buffer's capacity and
        // aBufferSize. The first record that does not fit ends the batch, so no record is skipped.
        while (fitting < wanted) {
            const quint32 size = NetResourceRecordSize(aPending[fitting]);
            if (used + size > aBuffer->Capacity || used + size > aBufferSize)
                break;
            used += size;
            ++fitting;
        }
    }
    // When nothing fits, or there is no buffer, the size reported covers the whole batch: two
    // 74-byte records report 148 bytes, so a buffer of that size then takes both.
    if (fitting == 0) {
        quint32 needed = 0;
        for (std::size_t i = 0; i < wanted; ++i)
            needed += NetResourceRecordSize(aPending[i]);
        aBufferSize = needed;
        aCount = 0;
        return NetRes::ERROR_MORE_DATA;
    }

    // Records replaces the buffer's contents. Only delivered records leave the queue, so the next
    // call continues after them.
    aBuffer->Records.assign(aPending.begin(), aPending.begin() + qsizetype(fitting));
    aPending.erase(aPending.begin(), aPending.begin() + qsizetype(fitting));
    aCount = quint32(fitting);
    return NetRes::NO_ERROR;
}

TNetEnumHandle TNetResourceLevels::Open(std::deque<TNetResourceRecord> aLevel)
{
    // Handles start at 1 for each instance, so two providers can issue the same number.
    const TNetEnumHandle handle = FNextHandle++;
    FLevels.emplace(handle, std::move(aLevel));
    return handle;
}

quint32 TNetResourceLevels::Serve(TNetEnumHandle aHandle, quint32 &aCount, TNetResourceBuffer *aBuffer,
                                  quint32 &aBufferSize)
{
    const auto level = FLevels.find(aHandle);
    if (level == FLevels.end())
        return NetRes::ERROR_INVALID_HANDLE;
    // With no batch limit, one call can deliver a whole level if it fits.
    return ServeNetResourceBatch(level->second, 0, aCount, aBuffer, aBufferSize);
}

quint32 TNetResourceLevels::Close(TNetEnumHandle aHandle)
{
    return FLevels.erase(aHandle) ? NetRes::NO_ERROR : NetRes::ERROR_INVALID_HANDLE;
}

std::shared_ptr<INetResourceProvider> NetResourceProvider()
{
    std::shared_ptr<TProviderCompartido> compartido;
    {
        const std::lock_guard lock(slotLock());
        compartido = providerSlot();
    }
    // When no provider is set, each call gets a new Samba browser owned only by the caller.
    if (!compartido)
        return std::make_shared<TvlrSmbNetResourceProvider>();
    return std::make_shared<TProviderBloqueado>(std::move(compartido));
}

std::vector<std::shared_ptr<INetResourceProvider>> NetResourceProviders()
{
    std::shared_ptr<TProviderCompartido> compartido;
    {
        const std::lock_guard lock(slotLock());
        compartido = providerSlot();
    }
    if (compartido)
        return {std::make_shared<TProviderBloqueado>(std::move(compartido))};
    return {std::make_shared<TvlrSmbNetResourceProvider>(), std::make_shared<TvlrWsdNetResourceProvider>(),
            std::make_shared<TvlrDnssdNetResourceProvider>()};
}

void SetNetResourceProvider(std::unique_ptr<INetResourceProvider> aProvider)
{
    std::shared_ptr<TProviderCompartido> compartido;
    // A null provider leaves compartido empty, so the swap clears the slot and callers get the
    // Samba browser again.
    if (aProvider) {
        compartido = std::make_shared<TProviderCompartido>();
        compartido->Provider = std::move(aProvider);
    }
    // The one replaced is released outside the lock, by the last walk still holding it.
    const std::lock_guard lock(slotLock());
    providerSlot().swap(compartido);
}

#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>
#include <map>
#include <memory>
#include <vector>

// Numbers of the network browse interface: scopes, types, display types, usages, results.
namespace NetRes {
constexpr quint32 RESOURCE_GLOBALNET = 2;
constexpr quint32 RESOURCETYPE_ANY = 0;
constexpr quint32 RESOURCETYPE_DISK = 1;
constexpr quint32 RESOURCETYPE_PRINT = 2;
constexpr quint32 RESOURCEUSAGE_ALL = 0;
constexpr quint32 RESOURCEUSAGE_CONNECTABLE = 1;
constexpr quint32 RESOURCEUSAGE_CONTAINER = 2;
constexpr quint32 RESOURCEDISPLAYTYPE_GENERIC = 0;
constexpr quint32 RESOURCEDISPLAYTYPE_DOMAIN = 1;
constexpr quint32 RESOURCEDISPLAYTYPE_SERVER = 2;
constexpr quint32 RESOURCEDISPLAYTYPE_SHARE = 3;
constexpr quint32 RESOURCEDISPLAYTYPE_NETWORK = 6;
constexpr quint32 NO_ERROR = 0;
constexpr quint32 ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr quint32 ERROR_INVALID_PARAMETER = 87;
constexpr quint32 ERROR_MORE_DATA = 234;
constexpr quint32 ERROR_NO_MORE_ITEMS = 259;
constexpr quint32 ERROR_INVALID_HANDLE = 6;
constexpr quint32 ERROR_BAD_NET_NAME = 67;
constexpr quint32 ERROR_NO_NETWORK = 1222;
// Count that asks for as many records as fit in the buffer.
constexpr quint32 ALL_RECORDS = 0xFFFFFFFFu;
} // namespace NetRes

// One resource as the provider describes it. A null text is a missing one.
struct TNetResourceRecord
{
    quint32 dwScope = 0;
    quint32 dwType = 0;
    quint32 dwDisplayType = 0;
    quint32 dwUsage = 0;
    QString lpLocalName;
    QString lpRemoteName;
    QString lpComment;
    QString lpProvider;

    bool operator==(const TNetResourceRecord &) const = default;
};

// Bytes a record takes in an enumeration buffer: the fixed part plus each text with its
// terminating zero in UTF-16.
quint32 NetResourceRecordSize(const TNetResourceRecord &aRecord);

// The caller's buffer of one enumeration call: its capacity in bytes and the records written.
struct TNetResourceBuffer
{
    explicit TNetResourceBuffer(quint32 aCapacity) : Capacity(aCapacity) {}

    quint32 Capacity;
    std::vector<TNetResourceRecord> Records;
};

using TNetEnumHandle = quintptr;

// Browsing of the network's resources, one container level per enumeration.
class INetResourceProvider
{
public:
    virtual ~INetResourceProvider() = default;

    // Opens the enumeration of the resources inside aContainer (the top of the tree when null).
    virtual quint32 OpenEnum(quint32 aScope, quint32 aType, quint32 aUsage,
                             const TNetResourceRecord *aContainer, TNetEnumHandle &aHandle) = 0;

    // aCount: in, the most records wanted (NetRes::ALL_RECORDS: as many as fit); out, the
    // records delivered. aBuffer null, or too small for the next record: ERROR_MORE_DATA with
    // aBufferSize set to the bytes needed. At the end: ERROR_NO_MORE_ITEMS.
    virtual quint32 EnumResource(TNetEnumHandle aHandle, quint32 &aCount, TNetResourceBuffer *aBuffer,
                                 quint32 &aBufferSize) = 0;

    virtual quint32 CloseEnum(TNetEnumHandle aHandle) = 0;
};

// Hands out a level's records in the batches of the interface above. aMaxBatch limits the
// records of one call (0: no limit); the bytes asked for on a size query cover one batch.
quint32 ServeNetResourceBatch(std::deque<TNetResourceRecord> &aPending, std::size_t aMaxBatch,
                              quint32 &aCount, TNetResourceBuffer *aBuffer, quint32 &aBufferSize);

// The open enumerations of a provider that reads each level whole when it is opened and then hands
// it out in batches.
class TNetResourceLevels
{
public:
    TNetEnumHandle Open(std::deque<TNetResourceRecord> aLevel);
    quint32 Serve(TNetEnumHandle aHandle, quint32 &aCount, TNetResourceBuffer *aBuffer, quint32 &aBufferSize);
    quint32 Close(TNetEnumHandle aHandle);

private:
    std::map<TNetEnumHandle, std::deque<TNetResourceRecord>> FLevels;
    TNetEnumHandle FNextHandle = 1;
};

// The provider for one walk, owned by the caller, so a walk on a thread of its own shares nothing
// unguarded: a Samba browser of its own unless one was set; a provider that was set is shared by
// every walk, each call under one lock, and lives as long as the last walk that uses it.
std::shared_ptr<INetResourceProvider> NetResourceProvider();
// The providers of the dialog's walk, in order: the Samba browse, WS-Discovery and DNS-SD, each a
// new one; only the provider that was set, when one was.
std::vector<std::shared_ptr<INetResourceProvider>> NetResourceProviders();
// Replaces the process-wide provider; null restores the Samba browser.
void SetNetResourceProvider(std::unique_ptr<INetResourceProvider> aProvider);

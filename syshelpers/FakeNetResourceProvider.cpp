/*
 * An in-memory network tree for tests, with scripted failures and a log of what a walk asked for.
 * Add and its two helpers append records under a container's remote name. OpenEnum copies that
 * container's children into a TEnum under a new handle and logs the name, the arguments and the
 * container record. EnumResource serves the TEnum through ServeNetResourceBatch within FMaxBatch,
 * unless FailEnum scripted a code for that call number, and CloseEnum drops the handle.
 */
#include "FakeNetResourceProvider.h"

void TvlrFakeNetResourceProvider::Add(const QString &aContainer, const TNetResourceRecord &aRecord)
{
    // operator[] creates the list on first use, so each container keeps its records in insertion
    // order.
    FTree[aContainer].append(aRecord);
}

void TvlrFakeNetResourceProvider::AddServer(const QString &aContainer, const QString &aName)
{
    TNetResourceRecord record;
    record.dwScope = NetRes::RESOURCE_GLOBALNET;
    record.dwType = NetRes::RESOURCETYPE_ANY;
    record.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_SERVER;
    record.dwUsage = NetRes::RESOURCEUSAGE_CONTAINER;
    record.lpRemoteName = QStringLiteral("\\\\") + aName;
    record.lpProvider = QStringLiteral("Fake Network");
    Add(aContainer, record);
}

void TvlrFakeNetResourceProvider::AddContainer(const QString &aContainer, const QString &aName, quint32 aUsage)
{
    TNetResourceRecord record;
    record.dwScope = NetRes::RESOURCE_GLOBALNET;
    record.dwType = NetRes::RESOURCETYPE_ANY;
    record.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_DOMAIN;
    record.dwUsage = aUsage;
    record.lpRemoteName = aName;
    record.lpProvider = QStringLiteral("Fake Network");
    Add(aContainer, record);
}

void TvlrFakeNetResourceProvider::FailOpen(const QString &aContainer, quint32 aCode)
{
    FOpenFailures.insert(aContainer, aCode);
}

void TvlrFakeNetResourceProvider::FailEnum(const QString &aContainer, int aCall, quint32 aCode)
{
    FEnumFailures[aContainer].insert(aCall, aCode);
}

quint32 TvlrFakeNetResourceProvider::OpenEnum(quint32 aScope, quint32 aType, quint32 aUsage,
                                              const TNetResourceRecord *aContainer, TNetEnumHandle &aHandle)
{
    // A null container maps to the empty name, the top of the tree. The open is logged before any
    // scripted failure is returned.
    const QString name = aContainer ? aContainer->lpRemoteName : QString();
    FOpened.append(name);
    FOpenArguments.append({aScope, aType, aUsage});
    if (aContainer)
        FContainerRecords.append(*aContainer);
    // A scripted failure opens nothing and leaves aHandle unchanged.
    if (const auto failure = FOpenFailures.constFind(name); failure != FOpenFailures.constEnd())
        return *failure;

    TEnum level;
    level.Container = name;
    // An unknown container yields an empty level, whose first enumeration answers
    // ERROR_NO_MORE_ITEMS.
    const QList<TNetResourceRecord> children = FTree.value(name);
    level.Pending.assign(children.begin(), children.end());
    // Handles start at 1 and are not reused within one instance.
    aHandle = FNextHandle++;
    FEnums.emplace(aHandle, std::move(level));
    return NetRes::NO_ERROR;
}

quint32 TvlrFakeNetResourceProvider::EnumResource(TNetEnumHandle aHandle, quint32 &aCount,
                                                  TNetResourceBuffer *aBuffer, quint32 &aBufferSize)
{
    ++FEnumCalls;
    const auto found = FEnums.find(aHandle);
    if (found == FEnums.end())
        return NetRes::ERROR_INVALID_HANDLE;
    TEnum &level = found->second;
    // Each handle counts its own calls from 0, failed calls included, so FailEnum(name, 1, code)
    // hits the second call on that level.
    const int call = level.Calls++;
    const quint32 failure = FEnumFailures.value(level.Container).value(call, NetRes::NO_ERROR);
    if (failure != NetRes::NO_ERROR) {
        aCount = 0;
        return failure;
    }
    return ServeNetResourceBatch(level.Pending, FMaxBatch, aCount, aBuffer, aBufferSize);
}

quint32 TvlrFakeNetResourceProvider::CloseEnum(TNetEnumHandle aHandle)
{
    return FEnums.erase(aHandle) ? NetRes::NO_ERROR : NetRes::ERROR_INVALID_HANDLE;
}

#pragma once

#include "NetResourceProvider.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <array>
#include <map>

// A network tree held in memory, for tests. Containers are named by their remote name; the
// empty name is the top of the tree.
class TvlrFakeNetResourceProvider : public INetResourceProvider
{
public:
    // Adds a resource inside aContainer, after those added before.
    void Add(const QString &aContainer, const TNetResourceRecord &aRecord);
    // A server (display type server, usage container) named "\\" + aName.
    void AddServer(const QString &aContainer, const QString &aName);
    // A container resource (display type domain) with the given usage.
    void AddContainer(const QString &aContainer, const QString &aName,
                      quint32 aUsage = NetRes::RESOURCEUSAGE_CONTAINER);

    // Most records one enumeration call delivers; 0 for no limit.
    void SetMaxBatch(std::size_t aMaxBatch) { FMaxBatch = aMaxBatch; }
    // Opening aContainer answers aCode.
    void FailOpen(const QString &aContainer, quint32 aCode);
    // The enumeration call number aCall (from 0; size queries and fetches alternate, starting
    // with a size query) on aContainer answers aCode and delivers nothing.
    void FailEnum(const QString &aContainer, int aCall, quint32 aCode);

    quint32 OpenEnum(quint32 aScope, quint32 aType, quint32 aUsage,
                     const TNetResourceRecord *aContainer, TNetEnumHandle &aHandle) override;
    quint32 EnumResource(TNetEnumHandle aHandle, quint32 &aCount, TNetResourceBuffer *aBuffer,
                         quint32 &aBufferSize) override;
    quint32 CloseEnum(TNetEnumHandle aHandle) override;

    // What the walk did: the containers opened, in order, with the records it passed.
    QStringList OpenedContainers() const { return FOpened; }
    QList<TNetResourceRecord> ContainerRecords() const { return FContainerRecords; }
    // Scope, type and usage of every open call.
    QList<std::array<quint32, 3>> OpenArguments() const { return FOpenArguments; }
    int OpenHandleCount() const { return int(FEnums.size()); }
    int EnumCallCount() const { return FEnumCalls; }

private:
    struct TEnum
    {
        QString Container;
        std::deque<TNetResourceRecord> Pending;
        int Calls = 0;
    };

    QHash<QString, QList<TNetResourceRecord>> FTree;
    QHash<QString, quint32> FOpenFailures;
    QHash<QString, QHash<int, quint32>> FEnumFailures;
    std::size_t FMaxBatch = 0;
    std::map<TNetEnumHandle, TEnum> FEnums;
    TNetEnumHandle FNextHandle = 1;
    QStringList FOpened;
    QList<TNetResourceRecord> FContainerRecords;
    QList<std::array<quint32, 3>> FOpenArguments;
    int FEnumCalls = 0;
};

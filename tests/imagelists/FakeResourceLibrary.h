#pragma once

// A resource library held in memory, whose contents a test changes while it is loaded, and a
// loader that counts its loads.
#include "ImageCollectionVlr.h"
#include "VlrError.h"

#include <QBuffer>
#include <QHash>
#include <QSet>

#include <memory>

struct TFakeResources
{
    QHash<QString, QByteArray> Data;     // "<type>/<name>"
    QSet<QString> Unreadable;            // present, but opening them fails with OpenError
    QString OpenError = QStringLiteral("disco dañado");
    int Opens = 0;
};

class TFakeResourceLibrary : public IVlrResourceLibrary
{
public:
    explicit TFakeResourceLibrary(std::shared_ptr<TFakeResources> aResources) : FResources(std::move(aResources)) {}

    bool Contains(const QString &aType, const QString &aName) const override
    {
        const QString key = aType + QLatin1Char('/') + aName;
        return FResources->Data.contains(key) || FResources->Unreadable.contains(key);
    }

    std::unique_ptr<QIODevice> Open(const QString &aType, const QString &aName) const override
    {
        ++FResources->Opens;
        const QString key = aType + QLatin1Char('/') + aName;
        if (FResources->Unreadable.contains(key))
            throw EVlrError(FResources->OpenError);
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(FResources->Data.value(key));
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }

private:
    std::shared_ptr<TFakeResources> FResources;
};

// Loads the fake library, or passes loads on to another loader; counts them either way.
class TCountingLoader : public IVlrResourceLibraryLoader
{
public:
    explicit TCountingLoader(std::shared_ptr<TFakeResources> aResources, int *aLoads)
        : FResources(std::move(aResources)), FLoads(aLoads) {}
    TCountingLoader(std::unique_ptr<IVlrResourceLibraryLoader> aInner, int *aLoads)
        : FInner(std::move(aInner)), FLoads(aLoads) {}

    std::unique_ptr<IVlrResourceLibrary> Load(const QString &aName) override
    {
        ++*FLoads;
        if (FInner)
            return FInner->Load(aName);
        return std::make_unique<TFakeResourceLibrary>(FResources);
    }

private:
    std::shared_ptr<TFakeResources> FResources;
    std::unique_ptr<IVlrResourceLibraryLoader> FInner;
    int *FLoads;
};

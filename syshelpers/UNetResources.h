#pragma once

#include "NetResourceProvider.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

// One resource found on the network: the provider's record, its missing texts made empty, with
// the container it was found in.
struct TNetResA : TNetResourceRecord
{
    // The container in which this resource was found; null at the top level. Shared, so a
    // resource keeps its chain of containers valid for as long as it is held.
    std::shared_ptr<const TNetResA> NetResOwner;
};

using TNetResAPtr = std::shared_ptr<const TNetResA>;
// Resources of one level, each under its remote name.
using TListaNetRes = QList<QPair<QString, TNetResAPtr>>;

// Appends to aStrings the bare names of every server found at and below aParent (the top of
// the tree when null), depth first. aStrings is not cleared. Failures end a level silently.
void ListarServidores(QStringList &aStrings, const TNetResAPtr &aParent = {});
void ListarServidores(QStringList &aStrings, const TNetResAPtr &aParent, INetResourceProvider &aProvider);

// Adds one resource per entry found directly inside aParent (or at the top level).
void EnumerarRecursos(TListaNetRes &aList, const TNetResAPtr &aParent = {});
void EnumerarRecursos(TListaNetRes &aList, const TNetResAPtr &aParent, INetResourceProvider &aProvider);

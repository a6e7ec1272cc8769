#pragma once

#include "NetResourceProvider.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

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

// Walks every provider at once, each on a thread of its own, and appends their servers in the order
// of aProviders. Within one provider every name is kept; a name an earlier provider already gave
// (whatever its case) is not added again. A provider still walking after aLimiteMs gives nothing.
// A single provider is walked on the calling thread.
constexpr int kLimiteBusquedaMs = 20000;
void ListarServidoresDe(QStringList &aStrings, const std::vector<std::shared_ptr<INetResourceProvider>> &aProviders,
                        int aLimiteMs = kLimiteBusquedaMs);

// Adds one resource per entry found directly inside aParent (or at the top level).
void EnumerarRecursos(TListaNetRes &aList, const TNetResAPtr &aParent = {});
void EnumerarRecursos(TListaNetRes &aList, const TNetResAPtr &aParent, INetResourceProvider &aProvider);

// ListarServidoresDe over its providers on a thread of its own, so a window need not wait for
// the network. The thread owns its provider and its result and is never joined: a walk blocked in
// the network holds up neither the window nor the end of the process. The names reach aAlTerminar
// through a queued call on aReceptor's thread, and never after Cancelar or once aReceptor is gone.
class TBusquedaServidores
{
public:
    using TAlTerminar = std::function<void(const QStringList &aServidores)>;

    // aEnEspera: the thread starts now but walks only once Comenzar is called, so that a window
    // being shown does not wait on the loading of the network's libraries.
    TBusquedaServidores(QObject *aReceptor, TAlTerminar aAlTerminar,
                        std::vector<std::shared_ptr<INetResourceProvider>> aProviders = NetResourceProviders(),
                        bool aEnEspera = false);
    TBusquedaServidores(QObject *aReceptor, TAlTerminar aAlTerminar, std::shared_ptr<INetResourceProvider> aProvider,
                        bool aEnEspera = false);
    // Cancels: the walk may go on, but its names are dropped.
    ~TBusquedaServidores();
    TBusquedaServidores(const TBusquedaServidores &) = delete;
    TBusquedaServidores &operator=(const TBusquedaServidores &) = delete;

    // Lets a walk created waiting begin.
    void Comenzar();
    // From aReceptor's thread only.
    void Cancelar();
    // True until the names have been handed over (or dropped by Cancelar).
    bool EnCurso() const;

    // Threads of walks (and of their providers) that have not ended yet, in the whole process.
    static int HilosActivos();

private:
    struct TEstado;
    std::shared_ptr<TEstado> FEstado;
};

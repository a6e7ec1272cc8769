/*
 * Walks the network-resource tree of one or more providers and reports the server names found,
 * either on the calling thread or from background threads. EnumerarRecursos drains one level
 * through an open, size-query, fetch and close sequence into shared TNetResA nodes that keep their
 * parent chain alive; ListarServidores recurses through containers collecting server names;
 * ListarServidoresDe runs one such walk per provider on detached threads and merges whatever
 * arrives within the time limit. TBusquedaServidores moves that merge onto a thread of its own and
 * posts the result to a receiver, with one mutex-guarded shared state deciding whether the
 * callback may still run. gHilosActivos counts these threads while they live.
 */
#include "UNetResources.h"

#include <QPointer>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Turns a null string into an empty one and returns any other text unchanged.
QString textoOVacio(const QString &aTexto)
{
    return aTexto.isNull() ? QStringLiteral("") : aTexto;
}

// More data still means this batch carried records; any other code ends the level.
bool deliveredRecords(quint32 aResult)
{
    return aResult == NetRes::NO_ERROR || aResult == NetRes::ERROR_MORE_DATA;
}

// Closes the enumeration on every way out of the level.
class TEnumeracion
{
public:
    explicit TEnumeracion(INetResourceProvider &aProvider) : FProvider(aProvider) {}
    ~TEnumeracion()
    {
        if (FAbierta)
            FProvider.CloseEnum(FHandle);
    }
    TEnumeracion(const TEnumeracion &) = delete;
    TEnumeracion &operator=(const TEnumeracion &) = delete;

    bool Abrir(const TNetResourceRecord *aContainer)
    {
        // Only NO_ERROR counts as open; after any other result the destructor does not call
        // CloseEnum.
        FAbierta = FProvider.OpenEnum(NetRes::RESOURCE_GLOBALNET, NetRes::RESOURCETYPE_ANY,
                                      NetRes::RESOURCEUSAGE_ALL, aContainer, FHandle)
            == NetRes::NO_ERROR;
        return FAbierta;
    }

    // Size query, then a fetch into a buffer of the reported size.
    quint32 SiguienteLote(std::unique_ptr<TNetResourceBuffer> &aBuffer, quint32 &aCount, bool aCheckSize)
    {
        // ALL_RECORDS asks for every remaining record, and the null buffer with size 0 asks only
        // for the size needed.
        aCount = NetRes::ALL_RECORDS;
        quint32 size = 0;
        const quint32 sizeResult = FProvider.EnumResource(FHandle, aCount, nullptr, size);
        // Only the first batch heeds the size query: there a failure ends the level at once, while
        // for later batches the fetch's own result decides.
        if (aCheckSize && !deliveredRecords(sizeResult))
            return sizeResult;
        // Sized from the query; count is reset because the query may have changed it.
        aBuffer = std::make_unique<TNetResourceBuffer>(size);
        aCount = NetRes::ALL_RECORDS;
        return FProvider.EnumResource(FHandle, aCount, aBuffer.get(), size);
    }

private:
    INetResourceProvider &FProvider;
    TNetEnumHandle FHandle = 0;
    bool FAbierta = false;
};

// Incremented before each thread is started and decremented as that thread's last step.
std::atomic<int> gHilosActivos{0};

// A provider that keeps answering "more data" without delivering anything would hold the
// walk forever; after this many empty batches in a row the level ends.
constexpr int kMaxLotesVacios = 16;

} // namespace

void EnumerarRecursos(TListaNetRes &aList, const TNetResAPtr &aParent, INetResourceProvider &aProvider)
{
    TEnumeracion enumeracion(aProvider);
    if (!enumeracion.Abrir(aParent.get()))
        return;

    std::unique_ptr<TNetResourceBuffer> buffer;
    quint32 count = 0;
    quint32 result = enumeracion.SiguienteLote(buffer, count, true);
    int lotesVacios = 0;
    while (deliveredRecords(result)) {
        // Never reads past the records actually in the buffer, even when count claims more.
        const std::size_t entregados = std::min<std::size_t>(count, buffer->Records.size());
        for (std::size_t i = 0; i < entregados; ++i) {
            const TNetResourceRecord &record = buffer->Records[i];
            // Each resource copies the record and shares aParent, so its chain of containers lives
            // as long as it does.
            auto recurso = std::make_shared<TNetResA>(TNetResA{record, aParent});
            recurso->lpLocalName = textoOVacio(record.lpLocalName);
            recurso->lpRemoteName = textoOVacio(record.lpRemoteName);
            recurso->lpComment = textoOVacio(record.lpComment);
            recurso->lpProvider = textoOVacio(record.lpProvider);
            aList.append({recurso->lpRemoteName, std::move(recurso)});
        }
        // Any batch with records resets the run: 16 empty batches in a row end the level, while 15
        // followed by one with records do not.
        lotesVacios = entregados == 0 ? lotesVacios + 1 : 0;
        if (lotesVacios >= kMaxLotesVacios)
            break;
        // Frees the previous batch before the next one is allocated.
        buffer.reset();
        result = enumeracion.SiguienteLote(buffer, count, false);
    }
}

void EnumerarRecursos(TListaNetRes &aList, const TNetResAPtr &aParent)
{
    EnumerarRecursos(aList, aParent, *NetResourceProvider());
}

void ListarServidores(QStringList &aStrings, const TNetResAPtr &aParent, INetResourceProvider &aProvider)
{
    TListaNetRes recursos;
    EnumerarRecursos(recursos, aParent, aProvider);
    for (const auto &[nombre, recurso] : std::as_const(recursos)) {
        // Servers are not descended into, so shares never appear; "\\HOST" is appended as "HOST".
        if (recurso->dwDisplayType == NetRes::RESOURCEDISPLAYTYPE_SERVER) {
            QString servidor = recurso->lpRemoteName;
            qsizetype inicio = 0;
            while (inicio < servidor.size() && servidor.at(inicio) == u'\\')
                ++inicio;
            aStrings.append(servidor.mid(inicio));
        } else if (recurso->dwUsage == NetRes::RESOURCEUSAGE_CONTAINER) {
            ListarServidores(aStrings, recurso, aProvider);
        }
    }
}

void ListarServidores(QStringList &aStrings, const TNetResAPtr &aParent)
{
    ListarServidores(aStrings, aParent, *NetResourceProvider());
}

namespace {

// The names each provider gave, filled in by the providers' threads.
struct TResultados
{
    std::mutex Lock;
    std::condition_variable Listo;
    std::vector<std::optional<QStringList>> Nombres;
    std::size_t Pendientes = 0;
};

} // namespace

void ListarServidoresDe(QStringList &aStrings, const std::vector<std::shared_ptr<INetResourceProvider>> &aProviders,
                        int aLimiteMs)
{
    // One provider is walked inline with no time limit, so the call returns only when that walk
    // ends.
    if (aProviders.size() == 1) {
        ListarServidores(aStrings, {}, *aProviders.front());
        return;
    }
    // Shared with the threads, so a thread that outlives this call still writes into live memory.
    auto resultados = std::make_shared<TResultados>();
    resultados->Nombres.resize(aProviders.size());
    resultados->Pendientes = aProviders.size();
    for (std::size_t i = 0; i < aProviders.size(); ++i) {
        ++gHilosActivos;
        // Never joined: a provider stuck in the network is left behind, holding only its own state.
        std::thread([resultados, provider = aProviders[i], i]() mutable {
            QStringList nombres;
            ListarServidores(nombres, {}, *provider);
            // Releases the provider on this thread as soon as its walk ends, before the result is
            // reported.
            provider.reset();
            {
                const std::lock_guard lock(resultados->Lock);
                // Each thread writes only its own slot i, so the merge below keeps the order of
                // aProviders.
                resultados->Nombres[i] = std::move(nombres);
                --resultados->Pendientes;
            }
            resultados->Listo.notify_all();
            resultados.reset();
            --gHilosActivos;
        }).detach();
    }

    std::vector<std::optional<QStringList>> nombres;
    {
        std::unique_lock lock(resultados->Lock);
        // Returns once every thread has reported or aLimiteMs has passed; with no providers the
        // predicate holds at once and nothing is appended.
        resultados->Listo.wait_for(lock, std::chrono::milliseconds(aLimiteMs),
                                   [&] { return resultados->Pendientes == 0; });
        // Copied under the lock because late threads may still write their slots afterwards; a
        // slot not yet filled stays empty and is skipped.
        nombres = resultados->Nombres;
    }
    QSet<QString> anteriores;
    // A provider's names enter anteriores only after its whole list is appended, so repeats within
    // one provider stay: A giving "Host" and "host", then B giving "HOST" and "Nas", yields Host,
    // host, Nas.
    for (const std::optional<QStringList> &deProveedor : nombres) {
        if (!deProveedor)
            continue;
        for (const QString &nombre : *deProveedor)
            if (!anteriores.contains(nombre.toCaseFolded()))
                aStrings.append(nombre);
        for (const QString &nombre : *deProveedor)
            anteriores.insert(nombre.toCaseFolded());
    }
}

// Shared by the window's side and the thread. Receptor is cleared under Lock before the window
// goes, so the thread posts only to a living object.
struct TBusquedaServidores::TEstado
{
    std::mutex Lock;
    QPointer<QObject> Receptor;
    TAlTerminar AlTerminar;
    // Cleared once, either when the callback is taken for delivery or by Cancelar, whichever
    // happens first.
    bool EnCurso = true;
    std::condition_variable Inicio;
    // False only for a search created waiting, until Comenzar sets it.
    bool Comenzada = false;
};

TBusquedaServidores::TBusquedaServidores(QObject *aReceptor, TAlTerminar aAlTerminar,
                                         std::shared_ptr<INetResourceProvider> aProvider, bool aEnEspera)
    : TBusquedaServidores(aReceptor, std::move(aAlTerminar),
                          std::vector<std::shared_ptr<INetResourceProvider>>{std::move(aProvider)}, aEnEspera)
{
}

TBusquedaServidores::TBusquedaServidores(QObject *aReceptor, TAlTerminar aAlTerminar,
                                         std::vector<std::shared_ptr<INetResourceProvider>> aProviders, bool aEnEspera)
    : FEstado(std::make_shared<TEstado>())
{
    FEstado->Receptor = aReceptor;
    FEstado->AlTerminar = std::move(aAlTerminar);
    FEstado->Comenzada = !aEnEspera;
    ++gHilosActivos;
    std::thread([estado = FEstado, providers = std::move(aProviders)]() mutable {
        bool cancelada = false;
        {
            std::unique_lock lock(estado->Lock);
            // Waits for Comenzar or Cancelar; a search cancelled before it begins skips the walk
            // entirely.
            estado->Inicio.wait(lock, [&] { return estado->Comenzada || !estado->EnCurso; });
            cancelada = !estado->EnCurso;
        }
        QStringList servidores;
        if (!cancelada)
            ListarServidoresDe(servidores, providers);
        // The providers are released here, on this thread, once the walk is over.
        providers.clear();
        {
            const std::lock_guard lock(estado->Lock);
            // Checked under Lock, and Cancelar clears Receptor under the same lock, so a cancelled
            // search posts nothing.
            if (estado->Receptor) {
                // Pending calls to an object are dropped when it is destroyed; the pointer covers
                // the rest.
                QMetaObject::invokeMethod(
                    estado->Receptor.data(),
                    [estado, servidores = std::move(servidores), receptor = estado->Receptor] {
                        TAlTerminar alTerminar;
                        {
                            const std::lock_guard lock(estado->Lock);
                            // Checked again on the receiver's thread, because Cancelar or the
                            // receiver's destruction may have come while the call was queued;
                            // receptor is the copy taken at posting time.
                            if (!receptor || !estado->Receptor || !estado->EnCurso)
                                return;
                            // Clearing EnCurso and taking the callback under one lock lets it run
                            // at most once.
                            estado->EnCurso = false;
                            alTerminar = std::move(estado->AlTerminar);
                        }
                        // Called outside the lock so the callback may call EnCurso or Cancelar
                        // without deadlocking on the non-recursive mutex.
                        alTerminar(servidores);
                    },
                    Qt::QueuedConnection);
            }
        }
        // Drops the thread's share of the state before the thread count goes down.
        estado.reset();
        --gHilosActivos;
    }).detach();
}

TBusquedaServidores::~TBusquedaServidores()
{
    Cancelar();
}

void TBusquedaServidores::Comenzar()
{
    {
        const std::lock_guard lock(FEstado->Lock);
        // Set under the lock so the waiting thread cannot miss it between its check and its wait.
        FEstado->Comenzada = true;
    }
    FEstado->Inicio.notify_all();
}

void TBusquedaServidores::Cancelar()
{
    TAlTerminar alTerminar;
    {
        const std::lock_guard lock(FEstado->Lock);
        FEstado->Receptor.clear();
        FEstado->EnCurso = false;
        // Moved out so the callback, and whatever it captured, is destroyed here after the lock is
        // released.
        alTerminar = std::move(FEstado->AlTerminar);
    }
    // Wakes a thread still waiting to begin, so it ends without walking.
    FEstado->Inicio.notify_all();
}

bool TBusquedaServidores::EnCurso() const
{
    const std::lock_guard lock(FEstado->Lock);
    return FEstado->EnCurso;
}

int TBusquedaServidores::HilosActivos()
{
    return gHilosActivos.load();
}

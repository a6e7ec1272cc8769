// Walks the network through the providers named on the command line ("smb", "wsd", "dnssd", in
// the order given) the way the dialog does, and prints:
//   elapsed <ms>                      how long the whole walk took
//   tree <provider> <container> <remote name>   every record a provider handed out ("-": the top)
//   name <server>                     the servers, as the dialog's box would get them
#include "DnssdNetResourceProvider.h"
#include "SmbNetResourceProvider.h"
#include "UNetResources.h"
#include "WsdNetResourceProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <map>

namespace {

// Passes every call on and notes what the provider handed out, under the container it was in.
class TRegistro : public INetResourceProvider
{
public:
    TRegistro(QString aNombre, std::unique_ptr<INetResourceProvider> aProvider)
        : FNombre(std::move(aNombre)), FProvider(std::move(aProvider))
    {
    }

    quint32 OpenEnum(quint32 aScope, quint32 aType, quint32 aUsage, const TNetResourceRecord *aContainer,
                     TNetEnumHandle &aHandle) override
    {
        const quint32 result = FProvider->OpenEnum(aScope, aType, aUsage, aContainer, aHandle);
        if (result == NetRes::NO_ERROR)
            FContenedores[aHandle] = aContainer ? aContainer->lpRemoteName : QStringLiteral("-");
        return result;
    }
    quint32 EnumResource(TNetEnumHandle aHandle, quint32 &aCount, TNetResourceBuffer *aBuffer,
                         quint32 &aBufferSize) override
    {
        const quint32 result = FProvider->EnumResource(aHandle, aCount, aBuffer, aBufferSize);
        if (aBuffer && (result == NetRes::NO_ERROR || result == NetRes::ERROR_MORE_DATA))
            for (quint32 i = 0; i < aCount && i < aBuffer->Records.size(); ++i)
                Lineas.append(QStringLiteral("tree %1 %2 %3")
                                  .arg(FNombre, FContenedores[aHandle], aBuffer->Records[i].lpRemoteName));
        return result;
    }
    quint32 CloseEnum(TNetEnumHandle aHandle) override { return FProvider->CloseEnum(aHandle); }

    QStringList Lineas;

private:
    QString FNombre;
    std::unique_ptr<INetResourceProvider> FProvider;
    std::map<TNetEnumHandle, QString> FContenedores;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    std::vector<std::shared_ptr<TRegistro>> registros;
    std::vector<std::shared_ptr<INetResourceProvider>> providers;
    for (const QString &nombre : app.arguments().mid(1)) {
        std::unique_ptr<INetResourceProvider> provider;
        if (nombre == u"smb")
            provider = std::make_unique<TvlrSmbNetResourceProvider>();
        else if (nombre == u"wsd")
            provider = std::make_unique<TvlrWsdNetResourceProvider>(TvlrWsdNetResourceProvider::kVentanaMs,
                                                                    TvlrWsdNetResourceProvider::kLimiteMs,
                                                                    QStringLiteral(WSD_LIBRARY));
        else if (nombre == u"dnssd")
            provider = std::make_unique<TvlrDnssdNetResourceProvider>();
        else {
            err << "unknown provider " << nombre << '\n';
            return 2;
        }
        registros.push_back(std::make_shared<TRegistro>(nombre, std::move(provider)));
        providers.push_back(registros.back());
    }

    QElapsedTimer timer;
    timer.start();
    QStringList servers;
    ListarServidoresDe(servers, providers);
    out << "elapsed " << timer.elapsed() << '\n';
    for (const auto &registro : registros)
        for (const QString &linea : std::as_const(registro->Lineas))
            out << linea << '\n';
    for (const QString &server : std::as_const(servers))
        out << "name " << server << '\n';
    out.flush();
    // Walks are never joined; a provider left behind must not hold the process.
    std::_Exit(0);
}

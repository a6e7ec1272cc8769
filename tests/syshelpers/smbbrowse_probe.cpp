// Lists the servers of the network through Samba and prints how long it took:
//   first line: elapsed milliseconds; then one server per line.
#include "SmbNetResourceProvider.h"
#include "UNetResources.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TvlrSmbNetResourceProvider provider;

    QElapsedTimer timer;
    timer.start();
    QStringList servers;
    ListarServidores(servers, nullptr, provider);
    const qint64 elapsed = timer.elapsed();

    QTextStream out(stdout);
    out << elapsed << '\n';
    for (const QString &server : std::as_const(servers))
        out << server << '\n';
    return 0;
}

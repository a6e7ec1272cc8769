// Settings storage against plain references: loading a 1 MiB settings file compared with pugixml
// parsing and walking the same bytes, flushing it after a change (and the first flush after a load)
// compared with write + fsync + rename, and the peak memory the storage needs on top of the
// program's baseline. Then the connection catalogue with 2,000 connections: its load against
// pugixml on the same file, and a save (and the dialog's change, which reads the list again first)
// against the storage's first flush of the same file after a load. The catalogue rows run in a
// process of their own, as the program loads the list at its start: not in a heap the storage rows
// have filled and fragmented.
#include "ConexionesVlr.h"
#include "XmlRegistryVlr.h"
#include "XmlStorageVlr.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kKeys = 100;
constexpr int kValuesPerKey = 100;
constexpr int kRounds = 25;
constexpr int kConnections = 2000;

long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Starts a new high-water mark at the current resident size.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Timing
{
    double best = 0;     // least disturbed by other work on the machine
    double median = 0;
};

Timing timeMs(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

// The work and its reference in turns, round by round, so that a busy spell of the machine
// falls on both and the ratio keeps what the code costs.
// prepare, when given, runs untimed before each turn.
std::pair<Timing, Timing> timeInTurnsMs(const std::function<void()> &work, const std::function<void()> &reference,
                                        const std::function<void()> &prepare = {})
{
    std::vector<double> workTimes;
    std::vector<double> referenceTimes;
    const auto timeOnce = [&prepare](const std::function<void()> &what, std::vector<double> &times) {
        if (prepare)
            prepare();
        const auto start = std::chrono::steady_clock::now();
        what();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    for (int i = 0; i < kRounds; ++i) {
        timeOnce(work, workTimes);
        timeOnce(reference, referenceTimes);
    }
    const auto summary = [](std::vector<double> &times) {
        std::sort(times.begin(), times.end());
        return Timing {times.front(), times[times.size() / 2]};
    };
    return {summary(workTimes), summary(referenceTimes)};
}

void printRow(const char *what, const Timing &storage, const Timing &reference, const char *target)
{
    std::printf("%-6s %9.3f %9.3f %9.3f %9.3f %7.2f %7.2f %7s\n", what, storage.best, storage.median, reference.best,
                reference.median, storage.best / reference.best, storage.median / reference.median, target);
}

// A connection-style settings file, written as the storage writes it.
QByteArray sampleFile()
{
    QByteArray out("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<ProgramData>\r\n"
                   "  <LocalMachine>\r\n    <Software>\r\n      <Velora>\r\n        <Conexiones>\r\n");
    for (int k = 0; k < kKeys; ++k) {
        out += "          <Empresa_" + QByteArray::number(k) + ">\r\n";
        for (int v = 0; v < kValuesPerKey; ++v) {
            const QByteArray name = "Valor_de_configuraci_n_" + QByteArray::number(v);
            out += "            <" + name + ">C:\\Datos\\Compa&#xF1;&#xED;a " + QByteArray::number(k * kValuesPerKey + v)
                + " &amp; Asoc.</" + name + ">\r\n";
        }
        out += "          </Empresa_" + QByteArray::number(k) + ">\r\n";
    }
    out += "        </Conexiones>\r\n      </Velora>\r\n    </Software>\r\n  </LocalMachine>\r\n</ProgramData>\r\n";
    return out;
}

QByteArray readFile(const QByteArray &path)
{
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, n);
    ::close(fd);
    return content;
}

size_t walk(const pugi::xml_node &root)
{
    size_t total = 0;
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back();
        stack.pop_back();
        total += std::strlen(node.name()) + std::strlen(node.child_value());
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element)
                stack.push_back(child);
        }
    }
    return total;
}

bool posixReplace(const QByteArray &path, const QByteArray &content)
{
    const QByteArray temporary = path + ".tmp";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok && ::rename(temporary.constData(), path.constData()) == 0;
}

// 2,000 connections as the dialog stores them, in the machine-wide file of the settings folders
// the environment names.
bool writeCatalogue()
{
    {
        TvlrConexiones catalogue;
        for (int i = 0; i < kConnections; ++i) {
            const QString name = QStringLiteral("Sucursal %1 Compania Comercial del Norte").arg(i);
            const bool remote = i % 3 == 0;
            catalogue.Add(name, remote ? TTipoAcceso::taRemoto : TTipoAcceso::taLocal,
                          remote ? QStringLiteral("servidor-datos-%1:3050").arg(i % 17) : QString(), TProtocolo::prTCP,
                          QStringLiteral("C:\\Velora datos\\Empresas\\Compañía número %1\\Ejercicio 2026\\").arg(i));
        }
        if (!catalogue.Save()) {
            std::fprintf(stderr, "the catalogue could not be saved\n");
            return false;
        }
    }
    return true;
}

int catalogueRows(const QString &folder)
{
    qputenv("VELORA_COMMON_APPDATA", QFile::encodeName(folder + QStringLiteral("/common")));
    qputenv("VELORA_LOCAL_APPDATA", QFile::encodeName(folder + QStringLiteral("/local")));
    if (!writeCatalogue())
        return 1;
    const QString file = TxmlRegistry::StandardFileName(HKEY_LOCAL_MACHINE);
    const QByteArray path = QFile::encodeName(file);

    qsizetype loaded = 0;
    size_t walked = 0;
    const auto [catalogueLoad, pugiLoad] = timeInTurnsMs(
        [&] {
            TvlrConexiones catalogue;
            catalogue.Load();
            loaded = catalogue.Count();
        },
        [&] {
            const QByteArray bytes = readFile(path);
            pugi::xml_document doc;
            if (doc.load_buffer(bytes.constData(), size_t(bytes.size())))
                walked += walk(doc.document_element());
        });

    TvlrConexiones catalogue;
    catalogue.Load();
    TvlrAppXMLFileStorage storage;
    storage.SetFileName(file);
    // The save writes the whole list anew, so its reference is a flush that writes every node:
    // the first after a load.
    const auto [save, flush] = timeInTurnsMs([&] { catalogue.Save(); }, [&] { storage.Flush(); },
                                             [&] { storage.Reload(); });
    int step = 0;
    const Timing change = timeMs([&] {
        catalogue.Aplicar([&] {
            catalogue.Delete(QStringLiteral("Paso %1").arg(step));
            ++step;
            return catalogue.Add(QStringLiteral("Paso %1").arg(step), TTipoAcceso::taLocal, QString(), TProtocolo::prTCP,
                                 QStringLiteral("C:\\Paso\\"));
        });
    });
    if (loaded != kConnections || walked == 0 || storage.LastFlushFailed()) {
        std::fprintf(stderr, "the catalogue bench went wrong: %lld loaded\n", static_cast<long long>(loaded));
        return 1;
    }
    std::printf("\ncatalogue: %d connections, settings file %lld bytes\n", kConnections,
                static_cast<long long>(QFile(file).size()));
    std::printf("reference: pugixml parse + walk for load, the storage's first flush of the same file after a load for save\n");
    std::printf("%-6s %9s %9s %9s %9s %7s %7s %7s\n", "ms", "catalog", "(median)", "ref", "(median)", "ratio", "(med.)",
                "target");
    printRow("load", catalogueLoad, pugiLoad, "<= 2");
    printRow("save", save, flush, "<= 2");
    printRow("change", change, flush, "");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // For the start-up comparison: only the 2,000-connection file, in the folders the caller set.
    if (app.arguments().contains(QStringLiteral("--write-catalogue")))
        return writeCatalogue() ? 0 : 1;
    if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--catalogue")); at > 0 && at + 1 < app.arguments().size())
        return catalogueRows(app.arguments().at(at + 1));
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString storageFile = dir.filePath(QStringLiteral("ProgramData.xml"));
    const QByteArray posixFile = QFile::encodeName(dir.filePath(QStringLiteral("posix.xml")));
    {
        const QByteArray sample = sampleFile();
        QFile out(storageFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(sample) != sample.size())
            return 1;
    }
    const QByteArray storagePath = QFile::encodeName(storageFile);
    const qint64 fileSize = QFile(storageFile).size();

    resetPeak();
    const long baseline = statusKiB("VmHWM");

    // Memory first, on its own: the timed references below allocate too.
    TvlrAppXMLFileStorage storage;
    storage.SetFileName(storageFile);
    for (int i = 0; i < 2; ++i) {
        storage.Reload();
        storage.Flush();
    }
    if (storage.LastFlushFailed() || storage.FileDamaged()) {
        std::fprintf(stderr, "the storage could not flush\n");
        return 1;
    }
    const long storagePeak = statusKiB("VmHWM");
    QStringList names;
    storage.GetStoredValues(QStringLiteral("\\LocalMachine\\Software\\Velora\\Conexiones\\Empresa_7"), names,
                            TvlrAppXMLFileStorage::svoValues);
    const size_t storageValues = size_t(names.size()) * kKeys;

    // Each in turns with its reference, round by round.
    const QByteArray written = readFile(storagePath);
    size_t walked = 0;
    const auto [storageLoad, pugiLoad] = timeInTurnsMs([&] { storage.Reload(); },
                                                       [&] {
                                                           const QByteArray bytes = readFile(storagePath);
                                                           pugi::xml_document doc;
                                                           if (doc.load_buffer(bytes.constData(), size_t(bytes.size())))
                                                               walked = walk(doc.document_element());
                                                       });
    // A save after one change, as a storage kept between saves makes it; and the first save after
    // a load, which writes every node.
    int edit = 0;
    const auto [storageFlush, posixFlush] = timeInTurnsMs(
        [&] {
            ++edit;
            storage.WriteString(QStringLiteral("\\LocalMachine\\Software\\Velora\\Conexiones\\Empresa_%1\\"
                                               "Valor_de_configuraci_n_%2")
                                    .arg(edit % kKeys)
                                    .arg(edit % kValuesPerKey),
                                QStringLiteral("C:\\Datos\\Cambio %1").arg(edit));
            storage.Flush();
        },
        [&] { posixReplace(posixFile, written); });
    const auto [firstFlush, posixFirstFlush] = timeInTurnsMs([&] { storage.Flush(); },
                                                             [&] { posixReplace(posixFile, written); },
                                                             [&] { storage.Reload(); });
    if (storage.LastFlushFailed() || storage.FileDamaged()) {
        std::fprintf(stderr, "the storage could not flush\n");
        return 1;
    }

    std::printf("settings file: %lld bytes, %zu values (%zu name+text characters walked by pugixml)\n",
                static_cast<long long>(fileSize), storageValues, walked);
    std::printf("%d rounds each, in turns with the reference: pugixml parse + walk for load, write + fsync + rename "
                "for flush (one value changed before each; \"1st\": the first flush after a load)\n",
                kRounds);
    std::printf("%-6s %9s %9s %9s %9s %7s %7s %7s\n", "ms", "storage", "(median)", "ref", "(median)", "ratio", "(med.)",
                "target");
    printRow("load", storageLoad, pugiLoad, "<= 3");
    printRow("flush", storageFlush, posixFlush, "<= 1.5");
    printRow("1st", firstFlush, posixFirstFlush, "");
    std::printf("peak memory: baseline %ld KiB, after storage load and flush %ld KiB, growth %.2f MiB (target < 20)\n",
                baseline, storagePeak, double(storagePeak - baseline) / 1024.0);
    std::fflush(stdout);
    return QProcess::execute(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--catalogue"), dir.filePath(QStringLiteral("catalogo"))});
}

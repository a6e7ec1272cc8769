// Crash and concurrency runs of the connection store with real processes: a child saving in a
// loop is killed at random moments, and several processes register and delete at once. Prints its
// figures and exits non-zero when any connection nobody touched was lost or a load was malformed.
//
//   kornexa_stress crashtest TRIALS
//   kornexa_stress concurrency PROCESSES CYCLES SEEDED [users]
//
// With "users" (as root) the settings folder is set up as the package does (root, a group of its
// own, mode 2775), the writers run under two user ids of that group, and one more process, under a
// user outside it, only reads all the while.
#include "ConexionesVlr.h"
#include "XmlRegistryVlr.h"
#include "XmlStorageVlr.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <memory>
#include <cstdio>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kSeedPrefix = QStringLiteral("Semilla");
const QString kStepPrefix = QStringLiteral("Paso");

QString seedName(int i)
{
    return kSeedPrefix + QString::number(i);
}

bool addLocal(TvlrConexiones &catalogue, const QString &name)
{
    return catalogue.Add(name, TTipoAcceso::taLocal, QString(), TProtocolo::prTCP,
                         QStringLiteral("/datos/") + name + QLatin1Char('/'));
}

void storeUntouchedConnections(int count)
{
    TvlrConexiones catalogue;
    catalogue.Load();
    for (int i = 0; i < count; ++i)
        addLocal(catalogue, seedName(i));
    if (!catalogue.Save()) {
        std::fprintf(stderr, "the seeded list could not be saved\n");
        std::exit(2);
    }
}

// Ids of the users run: two members of the settings group and one reader outside it.
constexpr gid_t kUsersGroup = 61600;
constexpr uid_t kFirstMember = 61601;
constexpr uid_t kSecondMember = 61602;
constexpr uid_t kReader = 61603;

struct Identity
{
    uid_t uid;
    bool member;
};

// Runs this program again with the given arguments, as another user when given; the environment
// is inherited.
pid_t spawnSelf(const QStringList &arguments, std::optional<Identity> identity = std::nullopt)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (identity) {
            const gid_t groups[] = {kUsersGroup};
            if (::setgroups(identity->member ? 1 : 0, groups) != 0 || ::setgid(identity->uid) != 0
                || ::setuid(identity->uid) != 0)
                ::_exit(126);
        }
        QList<QByteArray> bytes;
        bytes << QFile::encodeName(QCoreApplication::applicationFilePath());
        for (const QString &argument : arguments)
            bytes << argument.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct ListCheck
{
    bool readable = false;
    int seeds = 0;
    QStringList others;
};

void tally(const QStringList &names, ListCheck &check)
{
    for (const QString &name : names) {
        if (name.startsWith(kSeedPrefix))
            ++check.seeds;
        else
            check.others << name;
    }
}

// A list as a file holds it, read the way the suite reads it but without touching the disk.
ListCheck checkFile(const QString &fileName)
{
    ListCheck check;
    TvlrAppXMLFileStorage storage;
    storage.SetReadOnly(true);
    try {
        storage.SetFileName(fileName);
    } catch (...) {
        return check;
    }
    check.readable = !storage.FileDamaged() && storage.LoadError().isEmpty();
    QStringList names;
    storage.GetStoredValues(QStringLiteral("\\LocalMachine\\Software\\Velora\\Conexiones"), names,
                            TvlrAppXMLFileStorage::svoFolders);
    tally(names, check);
    return check;
}

// A list read through the catalogue: how many seeded connections it holds, and the rest.
ListCheck loadCatalogue()
{
    ListCheck check;
    TvlrConexiones catalogue;
    QStringList names;
    catalogue.GetNames(names);
    check.readable = true;
    tally(names, check);
    return check;
}

// ---------------------------------------------------------------------------------------------
// Crash run

// The step a list holds ("Paso12" is 12), or 0.
quint64 stepOf(const QStringList &others)
{
    return others.isEmpty() ? 0 : others.first().mid(kStepPrefix.size()).toULongLong();
}

// Saves the next step after the stored one, over and over: every save replaces the list's only
// step, so a list is complete with the seeded connections and exactly one step.
[[noreturn]] void saveLoop()
{
    TvlrConexiones catalogue;
    for (quint64 step = stepOf(loadCatalogue().others) + 1;; ++step) {
        catalogue.Aplicar([&] {
            QStringList names;
            catalogue.GetNames(names);
            for (const QString &name : std::as_const(names)) {
                if (name.startsWith(kStepPrefix))
                    catalogue.Delete(name);
            }
            return addLocal(catalogue, kStepPrefix + QString::number(step));
        });
    }
}

int crashtest(int trials, int seeds)
{
    storeUntouchedConnections(seeds);
    const QString file = TxmlRegistry::StandardFileName(HKEY_LOCAL_MACHINE);
    QRandomGenerator random(20261212);
    int shortened = 0;
    int unreadable = 0;
    int partialHistory = 0;
    int failedAfterwards = 0;
    int extraSteps = 0;
    int rolledBack = 0;
    quint64 lastStep = 0;
    QElapsedTimer timer;
    timer.start();
    for (int trial = 0; trial < trials; ++trial) {
        const pid_t child = spawnSelf({QStringLiteral("save-loop")});
        ::usleep(useconds_t(5000 + random.bounded(60000)));
        ::kill(child, SIGKILL);
        waitFor(child);

        for (int generation = 1; generation <= 2; ++generation) {
            const QString history = TvlrAppXMLFileStorage::HistoryName(file, generation);
            if (!QFile::exists(history))
                continue;
            const ListCheck check = checkFile(history);
            if (!check.readable || check.seeds != seeds || check.others.size() > 1)
                ++partialHistory;
        }
        const ListCheck onDisk = checkFile(file);
        if (!onDisk.readable)
            ++unreadable;
        // The next program to start loads it as the dialog does, leftovers and all.
        const ListCheck loaded = loadCatalogue();
        if (loaded.seeds != seeds)
            ++shortened;
        if (loaded.others.size() > 1)
            ++extraSteps;
        // A save that completed is never undone by a later kill.
        const quint64 step = stepOf(loaded.others);
        if (step < lastStep)
            ++rolledBack;
        lastStep = std::max(lastStep, step);
        // And can save after it.
        TvlrConexiones next;
        QStringList names;
        next.GetNames(names);
        if (next.Aplicar([] { return true; }) != TvlrConexiones::TResultadoCambio::Guardado)
            ++failedAfterwards;
    }
    const ListCheck last = loadCatalogue();
    std::printf("crash run: %d kills of a process saving %d connections in a loop (%.1f s)\n", trials, seeds + 1,
                timer.elapsed() / 1000.0);
    std::printf("  shortened lists after a kill:   %d\n", shortened);
    std::printf("  unreadable settings files:      %d\n", unreadable);
    std::printf("  partial history copies:         %d\n", partialHistory);
    std::printf("  lists with more than one step:  %d\n", extraSteps);
    std::printf("  failed saves after a kill:      %d\n", failedAfterwards);
    std::printf("  saved steps undone by a kill:   %d\n", rolledBack);
    std::printf("  saves completed in all:         %llu\n", static_cast<unsigned long long>(stepOf(last.others)));
    return shortened + unreadable + partialHistory + extraSteps + failedAfterwards + rolledBack == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Concurrency run

// Registers NAME_1 .. NAME_cycles, each cycle deleting the previous one, with a new catalogue each
// time as the dialog does, or (keep) with one catalogue for all cycles as a program that stays
// open does. Exit code: how many of its reads found the seeded connections short (capped).
int cycle(const QString &owner, int cycles, int seeds, bool keep)
{
    int malformed = 0;
    int refused = 0;
    std::unique_ptr<TvlrConexiones> kept;
    for (int i = 1; i <= cycles; ++i) {
        if (!keep || !kept)
            kept = std::make_unique<TvlrConexiones>();
        TvlrConexiones &catalogue = *kept;
        QStringList names;
        catalogue.GetNames(names);   // as the dialog opens
        if (loadCatalogue().seeds != seeds)
            ++malformed;
        const QString previous = owner + QLatin1Char('-') + QString::number(i - 1);
        const QString current = owner + QLatin1Char('-') + QString::number(i);
        const auto result = catalogue.Aplicar([&] {
            int stored = 0;
            catalogue.GetNames(names);
            for (const QString &name : std::as_const(names))
                stored += name.startsWith(kSeedPrefix) ? 1 : 0;
            if (stored != seeds)
                ++malformed;
            catalogue.Delete(previous);
            return addLocal(catalogue, current);
        });
        if (result != TvlrConexiones::TResultadoCambio::Guardado)
            ++refused;
    }
    if (refused)
        std::fprintf(stderr, "%s: %d changes not stored\n", qPrintable(owner), refused);
    return std::min(malformed + refused * 1000, 100);
}

// Loads the list again and again while others save: every load holds the seeded connections.
int readLoop(int loads, int seeds)
{
    int malformed = 0;
    for (int i = 0; i < loads; ++i) {
        if (loadCatalogue().seeds != seeds)
            ++malformed;
    }
    return std::min(malformed, 100);
}

// The settings folder as the package leaves it, reachable by the users of the run.
bool prepareSharedFolder()
{
    const QString common = qEnvironmentVariable("VELORA_COMMON_APPDATA");
    const QString folder = common + QStringLiteral("/Velora");
    if (!QDir().mkpath(folder))
        return false;
    for (QString up = common; up.size() > 1 && up != QLatin1String("/tmp"); up = QFileInfo(up).path()) {
        struct stat st;
        if (::stat(QFile::encodeName(up).constData(), &st) == 0 && (st.st_mode & 0005) != 0005)
            ::chmod(QFile::encodeName(up).constData(), (st.st_mode & 07777) | 0005);
    }
    return ::chown(QFile::encodeName(folder).constData(), 0, kUsersGroup) == 0
        && ::chmod(QFile::encodeName(folder).constData(), 02775) == 0;
}

int concurrency(int processes, int cycles, int seeds, bool users)
{
    if (users && (::geteuid() != 0 || !prepareSharedFolder())) {
        std::fprintf(stderr, "the run with several users needs the superuser\n");
        return 77;
    }
    storeUntouchedConnections(seeds);
    QElapsedTimer timer;
    timer.start();
    QList<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        std::optional<Identity> identity;
        if (users)
            identity = Identity {p % 4 < 2 ? kFirstMember : kSecondMember, true};
        children << spawnSelf({QStringLiteral("cycle"), QStringLiteral("P%1").arg(p), QString::number(cycles),
                               QString::number(seeds), p % 2 ? QStringLiteral("keep") : QStringLiteral("new")},
                              identity);
    }
    if (users)
        children << spawnSelf({QStringLiteral("read"), QString::number(cycles * 2), QString::number(seeds)},
                              Identity {kReader, false});
    int failedChildren = 0;
    for (pid_t child : std::as_const(children))
        failedChildren += waitFor(child) != 0 ? 1 : 0;
    const double seconds = timer.elapsed() / 1000.0;

    const ListCheck last = loadCatalogue();
    QStringList expected;
    for (int p = 0; p < processes; ++p)
        expected << QStringLiteral("P%1-%2").arg(p).arg(cycles);
    QStringList missing;
    for (const QString &name : std::as_const(expected)) {
        if (!last.others.contains(name))
            missing << name;
    }
    QStringList unexpected;
    for (const QString &name : last.others) {
        if (!expected.contains(name))
            unexpected << name;
    }
    std::printf("concurrency run: %d processes x %d register/delete cycles on %d seeded connections (%.1f s)\n",
                processes, cycles, seeds, seconds);
    if (users)
        std::printf("  as users %u and %u of group %u, with user %u outside it reading all the while\n",
                    unsigned(kFirstMember), unsigned(kSecondMember), unsigned(kUsersGroup), unsigned(kReader));
    std::printf("  seeded connections lost:                %d\n", seeds - last.seeds);
    std::printf("  processes with malformed loads or refusals: %d\n", failedChildren);
    std::printf("  last registrations missing:             %lld %s\n", static_cast<long long>(missing.size()),
                qPrintable(missing.join(QLatin1Char(' '))));
    std::printf("  deleted registrations back:             %lld %s\n", static_cast<long long>(unexpected.size()),
                qPrintable(unexpected.join(QLatin1Char(' '))));
    return seeds == last.seeds && failedChildren == 0 && missing.isEmpty() && unexpected.isEmpty() ? 0 : 1;
}

// A private settings folder and lock folder when the caller gave none.
void useOwnFolders(QTemporaryDir &dir)
{
    if (qEnvironmentVariableIsEmpty("VELORA_COMMON_APPDATA"))
        qputenv("VELORA_COMMON_APPDATA", QFile::encodeName(dir.filePath(QStringLiteral("common"))));
    if (qEnvironmentVariableIsEmpty("VELORA_LOCAL_APPDATA"))
        qputenv("VELORA_LOCAL_APPDATA", QFile::encodeName(dir.filePath(QStringLiteral("local"))));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));
    }
}

void clearSettings()
{
    QDir(qEnvironmentVariable("VELORA_COMMON_APPDATA") + QStringLiteral("/Velora")).removeRecursively();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("save-loop"))
        saveLoop();
    if (mode == QLatin1String("read"))
        return readLoop(args.value(1).toInt(), args.value(2).toInt());
    if (mode == QLatin1String("cycle"))
        return cycle(args.value(1), args.value(2).toInt(), args.value(3).toInt(), args.value(4) == QLatin1String("keep"));

    QTemporaryDir dir;
    useOwnFolders(dir);
    if (mode == QLatin1String("crashtest")) {
        clearSettings();
        return crashtest(std::max(1, args.value(1, QStringLiteral("1000")).toInt()), 20);
    }
    if (mode == QLatin1String("concurrency")) {
        clearSettings();
        return concurrency(args.value(1, QStringLiteral("8")).toInt(), args.value(2, QStringLiteral("200")).toInt(),
                           args.value(3, QStringLiteral("12")).toInt(), args.value(4) == QLatin1String("users"));
    }
    std::fprintf(stderr, "usage: kornexa_stress crashtest [TRIALS] | concurrency [PROCESSES CYCLES SEEDED [users]]\n");
    return 64;
}

/*
 * Runs external programs on POSIX from a Windows-style parameter string. The string is split by
 * the quoting rules below into argv, and the program is started with posix_spawnp with its
 * standard streams on /dev/null and default signal handling. Its exit status is either awaited or
 * collected by a detached thread. A process-wide slot holds the launcher, so tests can put in the
 * fake one, which records calls and returns a preset result.
 */
#include "ProcessLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The C library's environment list, handed to the child unchanged.
extern char **environ;

QString QuoteWindowsArgument(const QString &aWord)
{
    // An empty word must be quoted too, or it would vanish when split again; words without blank,
    // tab or quote pass as they are.
    if (!aWord.isEmpty() && !aWord.contains(u' ') && !aWord.contains(u'\t') && !aWord.contains(u'"'))
        return aWord;
    QString quoted(1, u'"');
    qsizetype backslashes = 0;
    for (const QChar c : aWord) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows: then each must be doubled.
        quoted += QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(backslashes * 2, u'\\');   // the closing quote follows them
    quoted += u'"';
    return quoted;
}

QStringList SplitWindowsCommandLine(const QString &aParameters)
{
    QStringList words;
    QString word;
    bool inWord = false;
    // Quotes seen in the current quoted stretch: 0 outside quotes, 1 inside. A run of quotes
    // that reaches 3 gives one literal quote and leaves the quotes; a run ending at 2 closed them.
    int quotes = 0;
    qsizetype backslashes = 0;

    const qsizetype size = aParameters.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = aParameters.at(i);
        // A blank ends a word only outside quotes; inWord lets a quoted empty word ("") still be
        // kept.
        if ((c == u' ' || c == u'\t') && quotes == 0) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
            backslashes = 0;
            continue;
        }
        inWord = true;
        if (c == u'\\') {
            word.append(c);
            ++backslashes;
            continue;
        }
        if (c != u'"') {
            word.append(c);
            // Backslashes not followed by a quote are plain characters, so the count starts again.
            backslashes = 0;
            continue;
        }
        // Backslashes before a quote: one for each pair; an odd one makes the quote literal.
        word.chop(backslashes - backslashes / 2);
        if (backslashes % 2 == 1)
            word.append(u'"');
        else
            ++quotes;
        backslashes = 0;
        // Following quotes in the same run count on: "" alone goes 1, 2 and ends outside quotes
        // with an empty word; """ reaches 3 and yields one literal quote.
        while (i + 1 < size && aParameters.at(i + 1) == u'"') {
            ++i;
            if (++quotes == 3) {
                word.append(u'"');
                quotes = 0;
            }
        }
        if (quotes == 2)
            quotes = 0;
    }
    if (inWord)
        words.append(word);
    return words;
}

namespace {

std::unique_ptr<IVlrProcessLauncher> &launcherSlot()
{
    static std::unique_ptr<IVlrProcessLauncher> launcher;
    return launcher;
}

// Shell-like codes: a normal exit gives its status, death by a signal gives 128 plus its number
// (SIGKILL, 9, gives 137), anything else reads as not started.
int exitCodeOf(int aStatus)
{
    if (WIFEXITED(aStatus))
        return WEXITSTATUS(aStatus);
    if (WIFSIGNALED(aStatus))
        return 128 + WTERMSIG(aStatus);
    return IVlrProcessLauncher::kNotStarted;
}

int waitForChild(pid_t aPid)
{
    int status = 0;
    pid_t result;
    // Retries only when a signal interrupts the wait; any other failure gives kNotStarted.
    do {
        result = waitpid(aPid, &status, 0);
    } while (result < 0 && errno == EINTR);
    return result == aPid ? exitCodeOf(status) : IVlrProcessLauncher::kNotStarted;
}

// Owns the spawn attributes and file actions for one start.
class TSpawnSetup
{
public:
    // Both objects are set up here and destroyed in the destructor, so every return from Run
    // releases them.
    TSpawnSetup()
    {
        posix_spawn_file_actions_init(&FActions);
        posix_spawnattr_init(&FAttributes);
    }
    ~TSpawnSetup()
    {
        posix_spawn_file_actions_destroy(&FActions);
        posix_spawnattr_destroy(&FAttributes);
    }
    TSpawnSetup(const TSpawnSetup &) = delete;
    TSpawnSetup &operator=(const TSpawnSetup &) = delete;

    bool Prepare(const QByteArray &aWorkingDirectory)
    {
        // No console: the program reads nothing and its output goes nowhere.
        for (int fd = 0; fd <= 2; ++fd) {
            // These opens happen in the child only; this process's own streams are untouched.
            if (posix_spawn_file_actions_addopen(&FActions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0) != 0)
                return false;
        }
        // An empty folder leaves the child in this process's working folder.
        if (!aWorkingDirectory.isEmpty()
            && posix_spawn_file_actions_addchdir_np(&FActions, aWorkingDirectory.constData()) != 0)
            return false;
        // The child starts with a clean signal state whatever this process blocks or ignores.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigfillset(&defaults);
        // The actions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set.
        sigdelset(&defaults, SIGKILL);
        sigdelset(&defaults, SIGSTOP);
        // The mask and defaults take effect only with both flags set.
        return posix_spawnattr_setsigmask(&FAttributes, &none) == 0
            && posix_spawnattr_setsigdefault(&FAttributes, &defaults) == 0
            && posix_spawnattr_setflags(&FAttributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }

    posix_spawn_file_actions_t *Actions() { return &FActions; }
    posix_spawnattr_t *Attributes() { return &FAttributes; }

private:
    posix_spawn_file_actions_t FActions;
    posix_spawnattr_t FAttributes;
};

} // namespace

qint32 TvlrPosixProcessLauncher::Run(const QString &aProgram, const QString &aParameters, bool aWait,
                                     const QString &aWorkingDirectory)
{
    if (aProgram.isEmpty())
        return kNotStarted;

    // arguments owns the bytes argv points into and must outlive the spawn; argv ends with the
    // null pointer that exec requires.
    std::vector<QByteArray> arguments;
    arguments.push_back(QFile::encodeName(aProgram));
    for (const QString &word : SplitWindowsCommandLine(aParameters))
        arguments.push_back(word.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    TSpawnSetup setup;
    if (!setup.Prepare(QFile::encodeName(aWorkingDirectory)))
        return kNotStarted;

    pid_t pid = 0;
    // A program name without a slash is searched for in PATH.
    if (posix_spawnp(&pid, argv.front(), setup.Actions(), setup.Attributes(), argv.data(), environ) != 0)
        return kNotStarted;

    if (aWait)
        return waitForChild(pid);
    // Not waiting still reaps the child in a detached thread so it leaves no zombie; 0 then means
    // only that the spawn succeeded.
    std::thread([pid] { waitForChild(pid); }).detach();
    return 0;
}

bool TvlrPosixProcessLauncher::IsAvailable(const QString &aProgram) const
{
    if (aProgram.isEmpty())
        return false;
    // A path with a slash is checked as it stands; a bare name is looked up in PATH as
    // posix_spawnp would.
    if (aProgram.contains(u'/')) {
        const QFileInfo file(aProgram);
        return file.isFile() && file.isExecutable();
    }
    return !QStandardPaths::findExecutable(aProgram).isEmpty();
}

qint32 TvlrFakeProcessLauncher::Run(const QString &aProgram, const QString &aParameters, bool aWait,
                                    const QString &aWorkingDirectory)
{
    // Each call is recorded in order, and the preset Result is returned whatever the arguments.
    Calls.append({aProgram, aParameters, aWait, aWorkingDirectory});
    return Result;
}

IVlrProcessLauncher &ProcessLauncher()
{
    auto &launcher = launcherSlot();
    // Created on first use, so a launcher set beforehand is used instead.
    if (!launcher)
        launcher = std::make_unique<TvlrPosixProcessLauncher>();
    return *launcher;
}

void SetProcessLauncher(std::unique_ptr<IVlrProcessLauncher> aLauncher)
{
    // Destroys the previous launcher; a null pointer makes the next ProcessLauncher call create
    // the POSIX one again.
    launcherSlot() = std::move(aLauncher);
}

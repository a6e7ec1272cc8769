#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The words of a parameter text as a Windows program receives them from its command line:
// spaces and tabs separate words outside quotes; a double quote opens or closes a quoted part;
// inside quotes, a quote that follows the closing one is kept as a literal quote; 2n
// backslashes before a quote give n backslashes and the quote acts, 2n+1 give n backslashes
// and a literal quote; other backslashes are literal.
QStringList SplitWindowsCommandLine(const QString &aParameters);

// One word written so that SplitWindowsCommandLine gives it back unchanged, quoted only when it
// needs to be (spaces, tabs, quotes, or empty).
QString QuoteWindowsArgument(const QString &aWord);

// Starts programs without a window.
class IVlrProcessLauncher
{
public:
    static constexpr qint32 kNotStarted = -1;

    virtual ~IVlrProcessLauncher() = default;

    // Starts aProgram (looked up on PATH unless it names a path) with aParameters split as
    // above, with no terminal input or output, in aWorkingDirectory when one is given. With
    // aWait it waits without a time limit and returns the exit code (128 + the signal number
    // when a signal ended it); without, it returns 0 once the program runs. kNotStarted when
    // the program cannot be started.
    virtual qint32 Run(const QString &aProgram, const QString &aParameters, bool aWait,
                       const QString &aWorkingDirectory = QString()) = 0;

    // Whether Run would find aProgram: an executable file on PATH, or at the path it names.
    virtual bool IsAvailable(const QString &aProgram) const = 0;
};

// posix_spawnp and waitpid. A program not waited for is reaped in the background.
class TvlrPosixProcessLauncher : public IVlrProcessLauncher
{
public:
    qint32 Run(const QString &aProgram, const QString &aParameters, bool aWait,
               const QString &aWorkingDirectory = QString()) override;
    bool IsAvailable(const QString &aProgram) const override;
};

// Records what it is asked to start and answers a chosen result, for tests.
class TvlrFakeProcessLauncher : public IVlrProcessLauncher
{
public:
    struct TCall
    {
        QString Program;
        QString Parameters;
        bool Wait = false;
        QString WorkingDirectory;

        bool operator==(const TCall &) const = default;
    };

    qint32 Run(const QString &aProgram, const QString &aParameters, bool aWait,
               const QString &aWorkingDirectory = QString()) override;
    // Every program is available except those named in Unavailable.
    bool IsAvailable(const QString &aProgram) const override { return !Unavailable.contains(aProgram); }

    QList<TCall> Calls;
    QStringList Unavailable;
    qint32 Result = 0;
};

// The process-wide launcher; a real one unless a test set another.
IVlrProcessLauncher &ProcessLauncher();
// Replaces the process-wide launcher; null restores the real one.
void SetProcessLauncher(std::unique_ptr<IVlrProcessLauncher> aLauncher);

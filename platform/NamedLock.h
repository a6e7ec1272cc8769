#pragma once

#include <QString>

#include <functional>

// A lock shared by every process of the machine, whatever its user or session, that names it the
// same way in the same folder: a lock file in that folder, held with flock(2). The kernel releases
// it when the holder dies.
// The lock file is created with the folder's group and no access for others, and is never opened
// through a symbolic link. A process that may not write the folder takes no lock: it cannot change
// anything there, and its reads see whole files because every write is a rename.
// A thread that already holds a lock acquires it again at once; the lock is let go when its last
// holder on that thread releases it. Other threads wait like other processes.
class NamedLock
{
public:
    enum class Result {
        Acquired,
        NotNeeded,      // the folder is missing or this process may not write it
        CreateFailed,
        WaitFailed      // the wait ended without the lock (the process's time limit passed)
    };

    // How long an acquire waits and what it says while waiting; for the whole process.
    struct WaitPolicy
    {
        int noticeAfterMs = -1;           // call notice once after waiting this long; -1 never
        std::function<void()> notice;
        int timeoutMs = -1;               // -1 waits without limit
    };
    static void setWaitPolicy(WaitPolicy policy);

    NamedLock(const QString &name, const QString &folder);
    ~NamedLock();   // releases

    NamedLock(const NamedLock &) = delete;
    NamedLock &operator=(const NamedLock &) = delete;

    // On failure errorCode() and errorText() describe the cause.
    Result acquire();
    void release();
    bool held() const { return m_held; }

    int errorCode() const { return m_errorCode; }
    QString errorText() const;

    // The lock file of that name in that folder; names too long for a file name become a digest.
    static QString lockFilePath(const QString &name, const QString &folder);

private:
    QString m_name;
    QString m_folder;
    QString m_path;
    bool m_held = false;
    int m_errorCode = 0;
};

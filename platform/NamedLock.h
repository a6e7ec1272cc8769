#pragma once

#include <QString>

// A lock shared by every process of the user that names it the same way: a lock file in the
// per-user runtime folder, held with flock(2). The kernel releases it when the holder dies.
// A thread that already holds a name acquires it again at once; the lock is let go when its last
// holder on that thread releases it. Other threads wait like other processes.
class NamedLock
{
public:
    enum class Result { Acquired, CreateFailed, WaitFailed };

    explicit NamedLock(const QString &name);
    ~NamedLock();   // releases

    NamedLock(const NamedLock &) = delete;
    NamedLock &operator=(const NamedLock &) = delete;

    // Waits without time limit. On failure errorCode() and errorText() describe the cause.
    Result acquire();
    void release();
    bool held() const { return m_held; }

    int errorCode() const { return m_errorCode; }
    QString errorText() const;

    // Where the lock of this name lives; names too long for a file name are replaced by a digest.
    static QString lockFilePath(const QString &name);
    static QString lockFolder();

private:
    QString m_name;
    QString m_path;
    bool m_held = false;
    int m_errorCode = 0;
};

#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, this process cannot make a file larger than the given size: a write beyond it
// fails (EFBIG) as it would on a full disk, instead of ending the process.
class TestFileSizeLimit
{
public:
    explicit TestFileSizeLimit(rlim_t bytes)
        : m_oldHandler(::signal(SIGXFSZ, SIG_IGN))
    {
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        struct rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~TestFileSizeLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    TestFileSizeLimit(const TestFileSizeLimit &) = delete;
    TestFileSizeLimit &operator=(const TestFileSizeLimit &) = delete;

    bool active() const { return m_set; }

private:
    struct rlimit m_old {};
    void (*m_oldHandler)(int);
    bool m_set = false;
};

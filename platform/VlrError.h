#pragma once

#include <QString>
#include <stdexcept>

// The system's error: an exception carrying the Spanish message shown to the user.
class EVlrError : public std::runtime_error
{
public:
    explicit EVlrError(const QString &message);

    QString message() const { return m_message; }

private:
    QString m_message;
};

/*
 * Keeps the message as UTF-8 for what() and unchanged for message().
 */
#include "VlrError.h"

EVlrError::EVlrError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

#pragma once

#include "VlrError.h"

#include <QString>

#include <functional>

// The message of the error aAction raises, or "<no error>".
inline QString MensajeDeError(const std::function<void()> &aAction)
{
    try {
        aAction();
    } catch (const EVlrError &error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

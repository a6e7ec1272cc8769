#pragma once

#include <QString>

#include <optional>

// This computer's name as the Windows network shows it: the short host name in upper case.
// Like the system call with its 16-unit buffer, there is no name when it needs more than 15
// UTF-16 units (or when the host name cannot be read).
std::optional<QString> ComputerName();

// The rule above applied to a host name as the system reports it.
std::optional<QString> ComputerNameFromHostName(const QString &aHostName);

// Longest name that fits the 16-unit buffer with its terminating zero.
inline constexpr qsizetype kMaxComputerNameLength = 15;

#pragma once

#include <QString>

#include <memory>
#include <optional>

// Longest name that fits the 16-unit buffer of the Windows call with its terminating zero.
inline constexpr qsizetype kMaxComputerNameLength = 15;

// This computer's name as the Windows network shows it: the short host name in upper case.
// Like the Windows call with its 16-unit buffer, there is no name when it needs more than 15
// UTF-16 units, or when the host name cannot be read.
class IVlrComputerName
{
public:
    virtual ~IVlrComputerName() = default;
    virtual std::optional<QString> ComputerName() const = 0;
};

// From gethostname.
class TvlrSystemComputerName : public IVlrComputerName
{
public:
    std::optional<QString> ComputerName() const override;
};

// A chosen answer, for tests.
class TvlrFixedComputerName : public IVlrComputerName
{
public:
    explicit TvlrFixedComputerName(std::optional<QString> aName) : FName(std::move(aName)) {}
    std::optional<QString> ComputerName() const override { return FName; }

private:
    std::optional<QString> FName;
};

// The rule above applied to a host name as the system reports it.
std::optional<QString> ComputerNameFromHostName(const QString &aHostName);

// The process's computer-name source; the system's unless a test set another.
const IVlrComputerName &ComputerNameSource();
// Replaces the process-wide source; null restores the system's.
void SetComputerNameSource(std::unique_ptr<IVlrComputerName> aSource);

// ComputerNameSource().ComputerName().
std::optional<QString> ComputerName();

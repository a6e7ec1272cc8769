#pragma once

#include <QString>

// The two folders that hold the suite's settings files.
enum class TvlrKnownFolder {
    CommonAppData, // shared by every user of the machine
    LocalAppData,  // private to the current user
};

class IVlrKnownFolders
{
public:
    virtual ~IVlrKnownFolders() = default;
    // Folder path without a trailing separator; empty when it cannot be determined.
    virtual QString Path(TvlrKnownFolder folder) const = 0;
};

// Linux places:
//   common:   $VELORA_COMMON_APPDATA, else /var/lib
//   per-user: $VELORA_LOCAL_APPDATA, else $XDG_DATA_HOME (absolute only), else ~/.local/share
// Variables are read on every call, so a test can point them elsewhere at run time.
class TvlrSystemKnownFolders : public IVlrKnownFolders
{
public:
    QString Path(TvlrKnownFolder folder) const override;
};

// The process's folder source.
const IVlrKnownFolders &SystemKnownFolders();

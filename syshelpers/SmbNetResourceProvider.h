#pragma once

#include "NetResourceProvider.h"

#include <functional>

// Browses the Windows network through Samba: workgroups and domains are containers,
// computers are servers, shares are connectable resources inside a server. A level is read
// whole when it is opened and then handed out in batches.
class TvlrSmbNetResourceProvider : public INetResourceProvider
{
public:
    // Answers whether the machine has a network to browse at all.
    using TNetworkCheck = std::function<bool()>;

    static constexpr int kDefaultTimeoutMs = 2000;

    TvlrSmbNetResourceProvider();
    explicit TvlrSmbNetResourceProvider(TNetworkCheck aNetworkCheck, int aTimeoutMs = kDefaultTimeoutMs);

    quint32 OpenEnum(quint32 aScope, quint32 aType, quint32 aUsage,
                     const TNetResourceRecord *aContainer, TNetEnumHandle &aHandle) override;
    quint32 EnumResource(TNetEnumHandle aHandle, quint32 &aCount, TNetResourceBuffer *aBuffer,
                         quint32 &aBufferSize) override;
    quint32 CloseEnum(TNetEnumHandle aHandle) override;

    // How many levels were handed to Samba (a level refused for lack of a network is not).
    int BrowseCount() const { return FBrowseCount; }

private:
    TNetworkCheck FNetworkCheck;
    int FTimeoutMs;
    int FBrowseCount = 0;
    TNetResourceLevels FLevels;
};

// True when an interface other than loopback is up and running with an address. Samba ends
// the whole process when it finds no interface, so it is never reached without one.
bool HasBrowsableNetwork();

// The smb:// address of a container record: the network's top for none, a workgroup for a
// domain, a computer for a server ("\\NAME"), a share for "\\NAME\share".
QString SmbUrlForContainer(const TNetResourceRecord *aContainer);

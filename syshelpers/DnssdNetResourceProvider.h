#pragma once

#include "DiscoveryNetResourceProvider.h"

#include <QString>

// Hosts announcing file sharing (_smb._tcp) or themselves (_workstation._tcp) over DNS-SD, through
// the desktop's Avahi daemon; the browse domain ("local") is a container level and a host is named
// by its host name without that domain. Without the daemon or its bus nothing is found at once.
// Announcements are taken for VentanaMs.
class TvlrDnssdNetResourceProvider : public TvlrDiscoveryNetResourceProvider
{
public:
    static constexpr int kVentanaMs = 2000;

    explicit TvlrDnssdNetResourceProvider(int aVentanaMs = kVentanaMs);

protected:
    std::vector<TServidorDescubierto> Descubrir() override;

private:
    int FVentanaMs;
};

// A host's name in the server box: aHost without its trailing ".<aDominio>", no final dot.
QString NombreHostDnssd(const QString &aHost, const QString &aDominio);

#pragma once

#include "DiscoveryNetResourceProvider.h"

#include <QString>

// Computers that answer a WS-Discovery probe as pub:Computer, named by their device metadata; their
// workgroup or domain is a container level. Answers are taken for VentanaMs; metadata still being
// fetched then gets until LimiteMs. The protocol lives in the library kornexa_wsd beside the
// program, loaded on the first walk; without it nothing is found.
class TvlrWsdNetResourceProvider : public TvlrDiscoveryNetResourceProvider
{
public:
    static constexpr int kVentanaMs = 2000;
    static constexpr int kLimiteMs = 3000;

    // aBiblioteca: the library's path; by default "plugins/libkornexa_wsd.so" in the program's own folder.
    explicit TvlrWsdNetResourceProvider(int aVentanaMs = kVentanaMs, int aLimiteMs = kLimiteMs,
                                        QString aBiblioteca = QString());

protected:
    std::vector<TServidorDescubierto> Descubrir() override;

private:
    int FVentanaMs;
    int FLimiteMs;
    QString FBiblioteca;
};

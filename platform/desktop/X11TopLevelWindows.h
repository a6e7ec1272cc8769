#pragma once

#include "TopLevelWindows.h"

#include <QByteArray>

struct _XDisplay;

// Top-level windows of an X11 display: the class is WM_CLASS (instance or class part), the
// title _NET_WM_NAME or else WM_NAME. Closing sends WM_DELETE_WINDOW when the window takes it,
// else asks the window manager (_NET_CLOSE_WINDOW); raising maps and raises the window and
// asks the window manager to activate it (_NET_ACTIVE_WINDOW). A display that cannot be
// opened has no windows.
class TvlrX11TopLevelWindows : public IVlrTopLevelWindows
{
public:
    explicit TvlrX11TopLevelWindows(const QByteArray &aDisplayName);
    ~TvlrX11TopLevelWindows() override;
    TvlrX11TopLevelWindows(const TvlrX11TopLevelWindows &) = delete;
    TvlrX11TopLevelWindows &operator=(const TvlrX11TopLevelWindows &) = delete;

    bool IsConnected() const { return FDisplay != nullptr; }

    TVlrWindowId FindTopLevelWindow(const QString &aClassName, const QString &aTitle,
                                    TTitleMatch aTitleMatch = TTitleMatch::Whole) override;
    bool PostCloseRequest(TVlrWindowId aWindow) override;
    bool BringToFront(TVlrWindowId aWindow) override;

private:
    _XDisplay *FDisplay = nullptr;
};

/*
 * Holds the process-wide window service in a slot filled on first use, and chooses X11 or the
 * empty implementation from the platform name and $DISPLAY. It also provides the in-memory fake,
 * whose list order is the stacking order: appending puts a window on top, and searches run from
 * the end.
 */
#include "TopLevelWindows.h"

#include "X11TopLevelWindows.h"

namespace {

std::unique_ptr<IVlrTopLevelWindows> &windowsSlot()
{
    static std::unique_ptr<IVlrTopLevelWindows> windows;
    return windows;
}

} // namespace

bool WindowTextMatches(const QString &aWanted, const QString &aActual, TTitleMatch aMatch)
{
    if (aWanted.isEmpty())
        return true;
    if (aMatch == TTitleMatch::Ending)
        return aActual.endsWith(aWanted, Qt::CaseInsensitive);
    return aWanted.compare(aActual, Qt::CaseInsensitive) == 0;
}

TVlrWindowId TvlrFakeTopLevelWindows::Add(const QString &aClassName, const QString &aTitle)
{
    TWindow window;
    // Ids start at 1 and only grow, so 0 stays "none" and a removed window's id is never handed
    // out again.
    window.Id = FNextId++;
    window.ClassName = aClassName;
    window.Title = aTitle;
    Windows.append(window);
    return window.Id;
}

void TvlrFakeTopLevelWindows::Remove(TVlrWindowId aWindow)
{
    Windows.removeIf([aWindow](const TWindow &window) { return window.Id == aWindow; });
}

const TvlrFakeTopLevelWindows::TWindow *TvlrFakeTopLevelWindows::Window(TVlrWindowId aWindow) const
{
    for (const TWindow &window : Windows) {
        if (window.Id == aWindow)
            return &window;
    }
    return nullptr;
}

TvlrFakeTopLevelWindows::TWindow *TvlrFakeTopLevelWindows::find(TVlrWindowId aWindow)
{
    return const_cast<TWindow *>(Window(aWindow));
}

TVlrWindowId TvlrFakeTopLevelWindows::FindTopLevelWindow(const QString &aClassName, const QString &aTitle,
                                                        TTitleMatch aTitleMatch)
{
    // Walks from the back, where the top-most window is, so with two matches the one added later
    // wins.
    for (auto window = Windows.crbegin(); window != Windows.crend(); ++window) {
        if (WindowTextMatches(aClassName, window->ClassName)
            && WindowTextMatches(aTitle, window->Title, aTitleMatch))
            return window->Id;
    }
    return 0;
}

bool TvlrFakeTopLevelWindows::PostCloseRequest(TVlrWindowId aWindow)
{
    TWindow *window = find(aWindow);
    if (!window)
        return false;
    ++window->CloseRequests;
    return true;
}

bool TvlrFakeTopLevelWindows::BringToFront(TVlrWindowId aWindow)
{
    TWindow *window = find(aWindow);
    if (!window)
        return false;
    ++window->Raises;
    // Copied before Remove, which would leave the pointer dangling; appending the copy puts the
    // window on top with its id kept.
    const TWindow raised = *window;
    Remove(aWindow);
    Windows.append(raised);
    return true;
}

std::unique_ptr<IVlrTopLevelWindows> CreateSystemTopLevelWindows(const QString &aPlatformName)
{
    const QByteArray display = qgetenv("DISPLAY");
    // Any platform name starting with "xcb" counts as X11, but only with a non-empty $DISPLAY;
    // "offscreen" or "wayland" give the empty implementation.
    if (!aPlatformName.startsWith(QLatin1String("xcb")) || display.isEmpty())
        return std::make_unique<TvlrNoTopLevelWindows>();
    return std::make_unique<TvlrX11TopLevelWindows>(display);
}

std::unique_ptr<IVlrTopLevelWindows> CreateSystemTopLevelWindows()
{
    const QString platform = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
    // An unset or empty QT_QPA_PLATFORM is taken as "xcb".
    return CreateSystemTopLevelWindows(platform.isEmpty() ? QStringLiteral("xcb") : platform);
}

IVlrTopLevelWindows &TopLevelWindows()
{
    auto &windows = windowsSlot();
    // Built on first use, and built again after SetTopLevelWindows(nullptr) has emptied the slot.
    if (!windows)
        windows = CreateSystemTopLevelWindows();
    return *windows;
}

void SetTopLevelWindows(std::unique_ptr<IVlrTopLevelWindows> aWindows)
{
    windowsSlot() = std::move(aWindows);
}

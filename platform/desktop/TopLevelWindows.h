#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

// A top-level window of any program on the desktop; 0 is none.
using TVlrWindowId = quint64;

// How a wanted title is compared: whole, or with the window's title ending in it (some viewers put
// their own name and version before the document's title). Case is ignored; empty matches any.
enum class TTitleMatch { Whole, Ending };
bool WindowTextMatches(const QString &aWanted, const QString &aActual, TTitleMatch aMatch = TTitleMatch::Whole);

// Looks up other programs' top-level windows and talks to them.
class IVlrTopLevelWindows
{
public:
    virtual ~IVlrTopLevelWindows() = default;

    // The top-most window whose class and title match (see WindowTextMatches; the class is always
    // compared whole). 0 when there is none.
    virtual TVlrWindowId FindTopLevelWindow(const QString &aClassName, const QString &aTitle,
                                            TTitleMatch aTitleMatch = TTitleMatch::Whole) = 0;
    // Asks the window to close, without waiting for it. False when the request cannot be sent.
    virtual bool PostCloseRequest(TVlrWindowId aWindow) = 0;
    // Shows the window normally and brings it to the front. False when it cannot be asked.
    virtual bool BringToFront(TVlrWindowId aWindow) = 0;
};

// A desktop without windows of other programs: nothing is ever found.
class TvlrNoTopLevelWindows : public IVlrTopLevelWindows
{
public:
    TVlrWindowId FindTopLevelWindow(const QString &, const QString &, TTitleMatch = TTitleMatch::Whole) override
    {
        return 0;
    }
    bool PostCloseRequest(TVlrWindowId) override { return false; }
    bool BringToFront(TVlrWindowId) override { return false; }
};

// Windows held in memory, for tests; later windows are above earlier ones.
class TvlrFakeTopLevelWindows : public IVlrTopLevelWindows
{
public:
    struct TWindow
    {
        TVlrWindowId Id = 0;
        QString ClassName;
        QString Title;
        int CloseRequests = 0;
        int Raises = 0;
    };

    TVlrWindowId Add(const QString &aClassName, const QString &aTitle);
    // Takes the window away, as when its program ends.
    void Remove(TVlrWindowId aWindow);
    const TWindow *Window(TVlrWindowId aWindow) const;

    TVlrWindowId FindTopLevelWindow(const QString &aClassName, const QString &aTitle,
                                    TTitleMatch aTitleMatch = TTitleMatch::Whole) override;
    bool PostCloseRequest(TVlrWindowId aWindow) override;
    bool BringToFront(TVlrWindowId aWindow) override;

    QList<TWindow> Windows;

private:
    TWindow *find(TVlrWindowId aWindow);
    TVlrWindowId FNextId = 1;
};

// The desktop's own windows: X11 when the program runs on an X11 display, nothing otherwise
// (offscreen, Wayland, no display). The platform is the one Qt was asked for through
// QT_QPA_PLATFORM, X11 when none was named and $DISPLAY is set.
std::unique_ptr<IVlrTopLevelWindows> CreateSystemTopLevelWindows();
// The same for a platform name as the GUI application reports it ("xcb" is X11).
std::unique_ptr<IVlrTopLevelWindows> CreateSystemTopLevelWindows(const QString &aPlatformName);

// The process-wide instance; the system's unless a test set another.
IVlrTopLevelWindows &TopLevelWindows();
// Replaces the process-wide instance; null restores the system's.
void SetTopLevelWindows(std::unique_ptr<IVlrTopLevelWindows> aWindows);

/*
 * Answers window lookups and requests through Xlib over one display connection opened at
 * construction. Each public call first checks that connection, then holds a TErrorTrap for its
 * whole body, so errors about windows that vanished meanwhile are swallowed. The search lists
 * clients top-most first from the root's stacking order and reads WM_CLASS and the title of each.
 * Close and raise send client messages, either to the window itself or to the root for the window
 * manager.
 */
#include "X11TopLevelWindows.h"

#include <QList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Windows of other programs may vanish at any moment; errors about them are expected and
// must not end this process, so they are collected instead of reported.
int ignoreError(Display *, XErrorEvent *)
{
    return 0;
}

class TErrorTrap
{
public:
    // XSetErrorHandler is process-wide and returns the handler it replaces, which the destructor
    // puts back.
    explicit TErrorTrap(Display *aDisplay) : FDisplay(aDisplay), FPrevious(XSetErrorHandler(ignoreError)) {}
    ~TErrorTrap()
    {
        // Xlib reports errors asynchronously; syncing first makes every error from requests made
        // inside the scope arrive while ignoreError is still installed.
        XSync(FDisplay, False);
        XSetErrorHandler(FPrevious);
    }
    TErrorTrap(const TErrorTrap &) = delete;
    TErrorTrap &operator=(const TErrorTrap &) = delete;

private:
    Display *FDisplay;
    XErrorHandler FPrevious;
};

Atom atom(Display *aDisplay, const char *aName)
{
    // With False the server creates the atom when it does not exist yet, instead of answering
    // None.
    return XInternAtom(aDisplay, aName, False);
}

QString utf8Property(Display *aDisplay, Window aWindow, Atom aProperty, Atom aType)
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    // The length is counted in 32-bit units, so at most 16384 bytes are read; a longer title comes
    // back cut.
    if (XGetWindowProperty(aDisplay, aWindow, aProperty, 0, 4096, False, aType, &actualType, &format, &items,
                           &remaining, &data)
        != Success)
        return QString();
    QString text;
    // A property of another type or format yields empty, which makes windowTitle fall back to
    // WM_NAME.
    if (data && actualType == aType && format == 8)
        text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(items));
    if (data)
        XFree(data);
    return text;
}

QString legacyName(Display *aDisplay, Window aWindow)
{
    XTextProperty property{};
    if (!XGetWMName(aDisplay, aWindow, &property) || !property.value)
        return QString();
    QString text;
    // STRING is Latin-1 and UTF8_STRING is decoded directly; any other encoding, such as compound
    // text, goes through Xlib's conversion.
    if (property.encoding == XA_STRING && property.format == 8) {
        text = QString::fromLatin1(reinterpret_cast<const char *>(property.value), qsizetype(property.nitems));
    } else if (property.encoding == atom(aDisplay, "UTF8_STRING") && property.format == 8) {
        text = QString::fromUtf8(reinterpret_cast<const char *>(property.value), qsizetype(property.nitems));
    } else {
        char **list = nullptr;
        int count = 0;
        // The conversion returns a negative code on failure and a non-negative count of
        // unconvertible characters otherwise, so >= Success keeps partial results.
        if (Xutf8TextPropertyToTextList(aDisplay, &property, &list, &count) >= Success && list && count > 0)
            text = QString::fromUtf8(list[0]);
        if (list)
            XFreeStringList(list);
    }
    XFree(property.value);
    return text;
}

QString windowTitle(Display *aDisplay, Window aWindow)
{
    const QString modern = utf8Property(aDisplay, aWindow, atom(aDisplay, "_NET_WM_NAME"), atom(aDisplay, "UTF8_STRING"));
    // An empty _NET_WM_NAME counts as absent, so a window that sets only WM_NAME still gets a
    // title.
    return modern.isEmpty() ? legacyName(aDisplay, aWindow) : modern;
}

// Instance and class parts of WM_CLASS; false when the window has none.
bool windowClass(Display *aDisplay, Window aWindow, QString &aInstance, QString &aClass)
{
    XClassHint hint{};
    if (!XGetClassHint(aDisplay, aWindow, &hint))
        return false;
    aInstance = QString::fromLocal8Bit(hint.res_name ? hint.res_name : "");
    aClass = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return true;
}

QList<Window> children(Display *aDisplay, Window aWindow)
{
    Window root = 0;
    Window parent = 0;
    Window *list = nullptr;
    unsigned int count = 0;
    QList<Window> result;
    // XQueryTree lists the children bottom-most first.
    if (XQueryTree(aDisplay, aWindow, &root, &parent, &list, &count) && list) {
        for (unsigned int i = 0; i < count; ++i)
            result.append(list[i]);
    }
    if (list)
        XFree(list);
    return result;
}

// The programs' top-level windows, top-most first. A window manager puts each of them in a
// frame of its own, so a root child without a class stands for the windows inside it.
QList<Window> topLevelWindows(Display *aDisplay)
{
    QList<Window> result;
    QList<Window> stack = children(aDisplay, DefaultRootWindow(aDisplay));
    // Reversed so that the first entry is the top-most window.
    for (auto child = stack.crbegin(); child != stack.crend(); ++child) {
        QString instance;
        QString className;
        // A root child with WM_CLASS is a client itself, as when no window manager frames it;
        // otherwise only its direct children are checked, one level down.
        if (windowClass(aDisplay, *child, instance, className)) {
            result.append(*child);
            continue;
        }
        const QList<Window> inner = children(aDisplay, *child);
        for (auto client = inner.crbegin(); client != inner.crend(); ++client) {
            if (windowClass(aDisplay, *client, instance, className))
                result.append(*client);
        }
    }
    return result;
}

bool sendToRoot(Display *aDisplay, Window aWindow, Atom aMessage, long aFirst)
{
    // EWMH requests go to the root with these masks so that the window manager, which selects
    // SubstructureRedirect there, receives them.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = aWindow;
    event.xclient.message_type = aMessage;
    event.xclient.format = 32;
    event.xclient.data.l[0] = aFirst;
    event.xclient.data.l[1] = CurrentTime;
    return XSendEvent(aDisplay, DefaultRootWindow(aDisplay), False,
                      SubstructureRedirectMask | SubstructureNotifyMask, &event)
        != 0;
}

bool takesDeleteWindow(Display *aDisplay, Window aWindow, Atom aDelete)
{
    Atom *protocols = nullptr;
    int count = 0;
    bool found = false;
    // The loop stops at the first match; a window without WM_PROTOCOLS gives false.
    if (XGetWMProtocols(aDisplay, aWindow, &protocols, &count) && protocols) {
        for (int i = 0; i < count && !found; ++i)
            found = protocols[i] == aDelete;
    }
    if (protocols)
        XFree(protocols);
    return found;
}

bool exists(Display *aDisplay, Window aWindow)
{
    XWindowAttributes attributes{};
    // 0 is refused without a round trip; for a vanished window the call fails, and its error is
    // swallowed by the caller's trap.
    return aWindow != 0 && XGetWindowAttributes(aDisplay, aWindow, &attributes) != 0;
}

} // namespace

TvlrX11TopLevelWindows::TvlrX11TopLevelWindows(const QByteArray &aDisplayName)
    : FDisplay(XOpenDisplay(aDisplayName.isEmpty() ? nullptr : aDisplayName.constData()))
{
}

TvlrX11TopLevelWindows::~TvlrX11TopLevelWindows()
{
    if (FDisplay)
        XCloseDisplay(FDisplay);
}

TVlrWindowId TvlrX11TopLevelWindows::FindTopLevelWindow(const QString &aClassName, const QString &aTitle,
                                                       TTitleMatch aTitleMatch)
{
    if (!FDisplay)
        return 0;
    TErrorTrap trap(FDisplay);
    for (const Window window : topLevelWindows(FDisplay)) {
        QString instance;
        QString className;
        if (!windowClass(FDisplay, window, instance, className))
            continue;
        // An empty wanted class accepts any window; otherwise either WM_CLASS part may match, e.g.
        // wanted "viewer" matches instance "viewer" with class "Viewer".
        if (!aClassName.isEmpty() && !WindowTextMatches(aClassName, className)
            && !WindowTextMatches(aClassName, instance))
            continue;
        // Only windows that have WM_CLASS get this far, so a window without one is never returned.
        if (WindowTextMatches(aTitle, windowTitle(FDisplay, window), aTitleMatch))
            return window;
    }
    return 0;
}

bool TvlrX11TopLevelWindows::PostCloseRequest(TVlrWindowId aWindow)
{
    if (!FDisplay)
        return false;
    TErrorTrap trap(FDisplay);
    const Window window = Window(aWindow);
    if (!exists(FDisplay, window))
        return false;
    const Atom deleteWindow = atom(FDisplay, "WM_DELETE_WINDOW");
    bool sent = false;
    if (takesDeleteWindow(FDisplay, window, deleteWindow)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(FDisplay, "WM_PROTOCOLS");
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        // Sent straight to the window with no event mask, which delivers it to the client that
        // created the window.
        sent = XSendEvent(FDisplay, window, False, NoEventMask, &event) != 0;
    } else {
        // 2: the request comes from a pager-like tool on the user's behalf.
        sent = sendToRoot(FDisplay, window, atom(FDisplay, "_NET_CLOSE_WINDOW"), 2);
    }
    XFlush(FDisplay);
    return sent;
}

bool TvlrX11TopLevelWindows::BringToFront(TVlrWindowId aWindow)
{
    if (!FDisplay)
        return false;
    TErrorTrap trap(FDisplay);
    const Window window = Window(aWindow);
    if (!exists(FDisplay, window))
        return false;
    // Maps an unmapped window and raises it; a window manager may redirect this, so activation is
    // also asked for through the root.
    XMapRaised(FDisplay, window);
    const bool sent = sendToRoot(FDisplay, window, atom(FDisplay, "_NET_ACTIVE_WINDOW"), 2);
    XFlush(FDisplay);
    return sent;
}

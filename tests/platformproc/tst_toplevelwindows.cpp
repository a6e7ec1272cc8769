/*
 * Tests the layer that finds, closes and raises other programs' top-level windows. The offscreen
 * and platform tests check which implementation CreateSystemTopLevelWindows picks, and the fake
 * and process-wide tests check TvlrFakeTopLevelWindows and SetTopLevelWindows. The x11 tests run
 * against a private Xvfb server that startXvfb starts on first need. It opens its own connection
 * and creates a fixed set of windows for the x11Lookup rows, while each TvlrX11TopLevelWindows
 * under test opens a second connection by display name. cleanupTestCase closes the connection and
 * stops the server.
 */
#include "TopLevelWindows.h"
#include "X11TopLevelWindows.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

class TestTopLevelWindows : public QObject
{
    Q_OBJECT

private slots:
    void offscreenFindsNothing();
    void unreachableDisplayFindsNothing();
    void platformChoosesTheLayer_data();
    void platformChoosesTheLayer();
    void fakeWindows();
    void processWideInstance();

    void x11Lookup_data();
    void x11Lookup();
    void x11TopMostWins();
    void x11CloseRequest();
    void x11BringToFrontMapsAndRaises();
    void x11AsksTheWindowManager();
    void x11VanishedWindow();

    void cleanupTestCase();

private:
    bool startXvfb();
    Window createWindow(const char *aInstance, const char *aClass, const QString &aNetTitle, const QByteArray &aLegacyTitle,
                        bool aTakesDelete, bool aMapped, Window aParent = 0);
    bool waitForEvent(const std::function<bool(const XEvent &)> &aWanted);
    Atom atom(const char *aName) { return XInternAtom(FDisplay, aName, False); }

    // Server process, started at most once per run.
    QProcess FXvfb;
    // A colon followed by the display number that Xvfb reports.
    QByteArray FDisplayName;
    // The test's own connection, used to create windows and watch events; null until the server is
    // up.
    Display *FDisplay = nullptr;
    // Set on the first attempt, so a failed start is not retried by every later x11 test.
    bool FXvfbTried = false;
    // Fixed windows: FHelp accepts WM_DELETE_WINDOW and has only a UTF-8 title, FOtherHelp only a
    // legacy Latin-1 title, FCalculator both titles and starts unmapped, and FFramed sits inside a
    // bare frame window.
    Window FHelp = 0;
    Window FOtherHelp = 0;
    Window FCalculator = 0;
    Window FFramed = 0;
};

bool TestTopLevelWindows::startXvfb()
{
    // Already running: every x11 test after the first reuses the server and windows.
    if (FDisplay)
        return true;
    if (FXvfbTried)
        return false;
    FXvfbTried = true;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return false;
    // Xvfb picks a free display number and writes it to the given descriptor.
    FXvfb.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
    QByteArray number;
    const QDeadlineTimer deadline(15000);
    // Reads until a full line arrives, the server quits or fifteen seconds pass, since the number
    // can come in pieces.
    while (!number.endsWith('\n') && !deadline.hasExpired() && FXvfb.state() != QProcess::NotRunning) {
        FXvfb.waitForReadyRead(100);
        number += FXvfb.readAllStandardOutput();
    }
    // No complete number means the server did not start, so the x11 tests skip.
    if (!number.endsWith('\n'))
        return false;
    FDisplayName = ':' + number.trimmed();
    FDisplay = XOpenDisplay(FDisplayName.constData());
    if (!FDisplay)
        return false;

    FHelp = createWindow("hh", "HH Parent", QStringLiteral("Kornexa"), QByteArray(), true, true);
    // The byte 0xE9 is é in Latin-1; the lookup row for this window expects the legacy title read
    // that way.
    FOtherHelp = createWindow("hh", "HH Parent", QString(), QByteArray("Otra ayuda \xe9"), false, true);
    // Left unmapped, so that BringToFront has to map it.
    FCalculator = createWindow("calc", "SciCalc", QStringLiteral("Calculadora ñ"), QByteArray("Calculadora"), false, false);
    // A window manager's frame: no class of its own, the program's window inside it.
    const Window frame = XCreateSimpleWindow(FDisplay, DefaultRootWindow(FDisplay), 0, 0, 60, 60, 0, 0, 0);
    XMapWindow(FDisplay, frame);
    // Mapped inside the mapped frame, so it is not a child of the root.
    FFramed = createWindow("enmarcada", "Enmarcada", QStringLiteral("Dentro"), QByteArray(), false, true, frame);
    // Makes sure the server has every window before another connection looks for them.
    XSync(FDisplay, False);
    return true;
}

Window TestTopLevelWindows::createWindow(const char *aInstance, const char *aClass, const QString &aNetTitle,
                                         const QByteArray &aLegacyTitle, bool aTakesDelete, bool aMapped, Window aParent)
{
    // A 40 by 40 window with no border; without a parent it goes on the root and is top-level.
    const Window window = XCreateSimpleWindow(FDisplay, aParent ? aParent : DefaultRootWindow(FDisplay), 0, 0, 40, 40,
                                              0, 0, 0);
    XClassHint hint;
    // Copies give XClassHint the writable char pointers its fields take.
    QByteArray instance(aInstance);
    QByteArray className(aClass);
    hint.res_name = instance.data();
    hint.res_class = className.data();
    XSetClassHint(FDisplay, window, &hint);
    // A null title leaves the property out altogether, unlike an empty one.
    if (!aNetTitle.isNull()) {
        const QByteArray utf8 = aNetTitle.toUtf8();
        XChangeProperty(FDisplay, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(utf8.constData()), int(utf8.size()));
    }
    if (!aLegacyTitle.isNull()) {
        XChangeProperty(FDisplay, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(aLegacyTitle.constData()), int(aLegacyTitle.size()));
    }
    // Listing WM_DELETE_WINDOW in WM_PROTOCOLS decides whether a close request goes to the window
    // itself or to the window manager.
    if (aTakesDelete) {
        Atom deleteWindow = atom("WM_DELETE_WINDOW");
        XSetWMProtocols(FDisplay, window, &deleteWindow, 1);
    }
    if (aMapped)
        XMapWindow(FDisplay, window);
    return window;
}

// Takes every event queued on this connection and gives it to aWanted, throwing away those that do
// not match, and sleeps 10 ms between rounds for up to five seconds.
bool TestTopLevelWindows::waitForEvent(const std::function<bool(const XEvent &)> &aWanted)
{
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        while (XPending(FDisplay)) {
            XEvent event;
            XNextEvent(FDisplay, &event);
            if (aWanted(event))
                return true;
        }
        QThread::msleep(10);
    }
    return false;
}

void TestTopLevelWindows::cleanupTestCase()
{
    if (FDisplay)
        XCloseDisplay(FDisplay);
    // terminate first, kill only if the server has not ended after five seconds.
    if (FXvfb.state() != QProcess::NotRunning) {
        FXvfb.terminate();
        if (!FXvfb.waitForFinished(5000))
            FXvfb.kill();
        FXvfb.waitForFinished(5000);
    }
}

void TestTopLevelWindows::offscreenFindsNothing()
{
    // Needs the run to use QT_QPA_PLATFORM=offscreen; then the factory returns the layer that
    // finds nothing and refuses every request.
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));
    const auto windows = CreateSystemTopLevelWindows();
    QVERIFY(dynamic_cast<TvlrNoTopLevelWindows *>(windows.get()));
    QCOMPARE(windows->FindTopLevelWindow(QStringLiteral("HH Parent"), QStringLiteral("Kornexa")), TVlrWindowId(0));
    QVERIFY(!windows->PostCloseRequest(0));
    QVERIFY(!windows->BringToFront(0));
}

void TestTopLevelWindows::unreachableDisplayFindsNothing()
{
    // A display number with no server behind it, so the connection fails and every call returns 0
    // or false.
    TvlrX11TopLevelWindows windows(QByteArrayLiteral(":9987"));
    QVERIFY(!windows.IsConnected());
    QCOMPARE(windows.FindTopLevelWindow(QString(), QString()), TVlrWindowId(0));
    QVERIFY(!windows.PostCloseRequest(42));
    QVERIFY(!windows.BringToFront(42));
}

void TestTopLevelWindows::platformChoosesTheLayer_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<bool>("x11");

    // Only the part before a colon names the platform; X11 is chosen only when DISPLAY is set too.
    QTest::newRow("X11") << "xcb" << QByteArray(":9987") << true;
    QTest::newRow("X11 with options") << "xcb:foo" << QByteArray(":9987") << true;
    QTest::newRow("X11 without a display") << "xcb" << QByteArray() << false;
    QTest::newRow("offscreen") << "offscreen" << QByteArray(":9987") << false;
    QTest::newRow("Wayland") << "wayland" << QByteArray(":9987") << false;
}

void TestTopLevelWindows::platformChoosesTheLayer()
{
    QFETCH(QString, platform);
    QFETCH(QByteArray, display);
    QFETCH(bool, x11);

    // DISPLAY is changed only around the factory call and restored at once, so later tests see the
    // real value.
    const QByteArray saved = qgetenv("DISPLAY");
    if (display.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display);
    const auto windows = CreateSystemTopLevelWindows(platform);
    if (saved.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", saved);

    QCOMPARE(dynamic_cast<TvlrX11TopLevelWindows *>(windows.get()) != nullptr, x11);
    QCOMPARE(dynamic_cast<TvlrNoTopLevelWindows *>(windows.get()) != nullptr, !x11);
}

void TestTopLevelWindows::fakeWindows()
{
    TvlrFakeTopLevelWindows windows;
    const TVlrWindowId help = windows.Add(QStringLiteral("HH Parent"), QStringLiteral("Kornexa"));
    const TVlrWindowId calculator = windows.Add(QStringLiteral("SciCalc"), QStringLiteral("Calculadora"));
    const TVlrWindowId second = windows.Add(QStringLiteral("HH Parent"), QStringLiteral("Kornexa"));

    // Names compare without case, and among matches the one added last counts as top-most and is
    // found.
    QCOMPARE(windows.FindTopLevelWindow(QStringLiteral("hh parent"), QStringLiteral("KORNEXA")), second);
    // An empty title matches any title.
    QCOMPARE(windows.FindTopLevelWindow(QStringLiteral("SciCalc"), QString()), calculator);
    QCOMPARE(windows.FindTopLevelWindow(QStringLiteral("SciCalc"), QStringLiteral("Kornexa")), TVlrWindowId(0));

    QVERIFY(windows.BringToFront(help));
    QCOMPARE(windows.FindTopLevelWindow(QStringLiteral("HH Parent"), QString()), help);
    // Raises counts BringToFront calls on that window, which also made it top-most again above.
    QCOMPARE(windows.Window(help)->Raises, 1);

    QVERIFY(windows.PostCloseRequest(second));
    QCOMPARE(windows.Window(second)->CloseRequests, 1);
    windows.Remove(second);
    // Once removed, the id is unknown and the request fails.
    QVERIFY(!windows.PostCloseRequest(second));
}

void TestTopLevelWindows::processWideInstance()
{
    auto fake = std::make_unique<TvlrFakeTopLevelWindows>();
    const TVlrWindowId id = fake->Add(QStringLiteral("HH Parent"), QStringLiteral("Kornexa"));
    SetTopLevelWindows(std::move(fake));
    QCOMPARE(TopLevelWindows().FindTopLevelWindow(QStringLiteral("HH Parent"), QStringLiteral("Kornexa")), id);
    SetTopLevelWindows(nullptr);
    // After null the system layer is back, and in this offscreen run it finds nothing.
    QCOMPARE(TopLevelWindows().FindTopLevelWindow(QStringLiteral("HH Parent"), QStringLiteral("Kornexa")), TVlrWindowId(0));
}

void TestTopLevelWindows::x11Lookup_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected"); // which window, empty for none

    QTest::newRow("class and title") << "HH Parent" << "Kornexa" << "help";
    QTest::newRow("case ignored") << "hh parent" << "KORNEXA" << "help";
    // The class may match either part of WM_CLASS, instance or class.
    QTest::newRow("instance part of the class") << "hh" << "Kornexa" << "help";
    QTest::newRow("legacy Latin-1 title") << "HH Parent" << "Otra ayuda é" << "other";
    QTest::newRow("class only") << "SciCalc" << "" << "calculator";
    // An empty class matches any class.
    QTest::newRow("UTF-8 title wins over the legacy one") << "" << "Calculadora ñ" << "calculator";
    // When _NET_WM_NAME is present the legacy WM_NAME is not looked at.
    QTest::newRow("legacy title hidden by the UTF-8 one") << "SciCalc" << "Calculadora" << "";
    // The frame has no class, so the lookup must look at the window inside it.
    QTest::newRow("inside a frame") << "Enmarcada" << "Dentro" << "framed";
    QTest::newRow("wrong title") << "HH Parent" << "Velora" << "";
    QTest::newRow("wrong class") << "Notepad" << "Kornexa" << "";
    // Titles must match whole, not by prefix.
    QTest::newRow("partial title") << "HH Parent" << "Korn" << "";
}

void TestTopLevelWindows::x11Lookup()
{
    QFETCH(QString, className);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    if (!startXvfb())
        QSKIP("no Xvfb here");

    // Maps row names to windows; the empty name maps to 0, meaning nothing found.
    const QHash<QString, Window> named{
        {"help", FHelp}, {"other", FOtherHelp}, {"calculator", FCalculator}, {"framed", FFramed}, {"", 0}};
    TvlrX11TopLevelWindows windows(FDisplayName);
    QVERIFY(windows.IsConnected());
    QCOMPARE(windows.FindTopLevelWindow(className, title), TVlrWindowId(named.value(expected)));
}

void TestTopLevelWindows::x11TopMostWins()
{
    if (!startXvfb())
        QSKIP("no Xvfb here");
    const Window lower = createWindow("dup", "Dup", QStringLiteral("Dup"), QByteArray(), false, true);
    const Window upper = createWindow("dup", "Dup", QStringLiteral("Dup"), QByteArray(), false, true);
    XSync(FDisplay, False);

    TvlrX11TopLevelWindows windows(FDisplayName);
    // Windows created later lie higher in the stacking order, so upper is found first; after lower
    // is raised it wins.
    QCOMPARE(windows.FindTopLevelWindow(QStringLiteral("Dup"), QStringLiteral("Dup")), TVlrWindowId(upper));
    XRaiseWindow(FDisplay, lower);
    XSync(FDisplay, False);
    QCOMPARE(windows.FindTopLevelWindow(QStringLiteral("Dup"), QStringLiteral("Dup")), TVlrWindowId(lower));

    // Removed so they do not stay on the display for later tests.
    XDestroyWindow(FDisplay, lower);
    XDestroyWindow(FDisplay, upper);
    XSync(FDisplay, False);
}

void TestTopLevelWindows::x11CloseRequest()
{
    if (!startXvfb())
        QSKIP("no Xvfb here");
    TvlrX11TopLevelWindows windows(FDisplayName);
    // FHelp lists WM_DELETE_WINDOW, so a WM_PROTOCOLS message naming it must reach this
    // connection, which created the window.
    QVERIFY(windows.PostCloseRequest(FHelp));

    const Atom protocols = atom("WM_PROTOCOLS");
    const Atom deleteWindow = atom("WM_DELETE_WINDOW");
    QVERIFY(waitForEvent([&](const XEvent &event) {
        // data.l[0] carries the protocol atom.
        return event.type == ClientMessage && event.xclient.window == FHelp
            && event.xclient.message_type == protocols && Atom(event.xclient.data.l[0]) == deleteWindow;
    }));
}

void TestTopLevelWindows::x11BringToFrontMapsAndRaises()
{
    if (!startXvfb())
        QSKIP("no Xvfb here");
    XWindowAttributes attributes{};
    XGetWindowAttributes(FDisplay, FCalculator, &attributes);
    // Precondition: startXvfb created the window unmapped.
    QCOMPARE(attributes.map_state, IsUnmapped);

    TvlrX11TopLevelWindows windows(FDisplayName);
    QVERIFY(windows.BringToFront(FCalculator));

    // Mapping happens in the server, so the state is polled for up to five seconds.
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        XGetWindowAttributes(FDisplay, FCalculator, &attributes);
        if (attributes.map_state == IsViewable)
            break;
        QThread::msleep(10);
    }
    QCOMPARE(attributes.map_state, IsViewable);

    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists the root's children from bottom to top, so the last one is top-most.
    QVERIFY(XQueryTree(FDisplay, DefaultRootWindow(FDisplay), &root, &parent, &children, &count));
    QVERIFY(count > 0);
    const Window topMost = children[count - 1];
    XFree(children);
    QCOMPARE(topMost, FCalculator);
}

void TestTopLevelWindows::x11AsksTheWindowManager()
{
    if (!startXvfb())
        QSKIP("no Xvfb here");
    // Stand in for the window manager: requests to it arrive at the root window.
    const Window root = DefaultRootWindow(FDisplay);
    // With SubstructureRedirect selected on the root this connection plays the window manager;
    // only one client may hold it, so it is released at the end.
    XSelectInput(FDisplay, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(FDisplay, False);

    TvlrX11TopLevelWindows windows(FDisplayName);
    // Without WM_DELETE_WINDOW the window manager is asked to close it.
    QVERIFY(windows.PostCloseRequest(FOtherHelp));
    const Atom closeWindow = atom("_NET_CLOSE_WINDOW");
    // The request goes to the root and names the target in the window field.
    QVERIFY(waitForEvent([&](const XEvent &event) {
        return event.type == ClientMessage && event.xclient.message_type == closeWindow
            && event.xclient.window == FOtherHelp;
    }));

    QVERIFY(windows.BringToFront(FHelp));
    const Atom activeWindow = atom("_NET_ACTIVE_WINDOW");
    QVERIFY(waitForEvent([&](const XEvent &event) {
        return event.type == ClientMessage && event.xclient.message_type == activeWindow
            && event.xclient.window == FHelp;
    }));

    // Gives up the window manager role so later tests see direct handling again.
    XSelectInput(FDisplay, root, NoEventMask);
    XSync(FDisplay, False);
}

void TestTopLevelWindows::x11VanishedWindow()
{
    if (!startXvfb())
        QSKIP("no Xvfb here");
    const Window gone = createWindow("ida", "Ida", QStringLiteral("Ida"), QByteArray(), true, true);
    XSync(FDisplay, False);
    TvlrX11TopLevelWindows windows(FDisplayName);
    // The id is taken while the window exists; once it is destroyed, both requests must fail and a
    // new lookup must find nothing.
    const TVlrWindowId found = windows.FindTopLevelWindow(QStringLiteral("Ida"), QString());
    QCOMPARE(found, TVlrWindowId(gone));
    XDestroyWindow(FDisplay, gone);
    XSync(FDisplay, False);

    QVERIFY(!windows.PostCloseRequest(found));
    QVERIFY(!windows.BringToFront(found));
    QCOMPARE(windows.FindTopLevelWindow(QStringLiteral("Ida"), QString()), TVlrWindowId(0));
}

QTEST_GUILESS_MAIN(TestTopLevelWindows)
#include "tst_toplevelwindows.moc"

// Times one start of a dialog program on the X display: starts it, sees its window mapped (told by
// its title), sends it Esc and waits for it to end. Prints the milliseconds from the start to the
// window's map and to the process's end. The map is seen as the server reports it, not polled,
// so the figures carry no waiting of the probe's own.
// Usage: startup_probe TITLE PROGRAM [ARGUMENTS...]
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool hasTitle(Display *display, Window window, std::string_view title)
{
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 256, False, utf8, &type, &format, &items, &after, &data)
            != Success
        || !data)
        return false;
    const bool same = std::string_view(reinterpret_cast<const char *>(data), items) == title;
    XFree(data);
    return same;
}

void sendEscape(Display *display, Window window)
{
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XKeyEvent key {};
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display, XK_Escape);
    key.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent *>(&key));
    key.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent *>(&key));
    XFlush(display);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_probe TITLE PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const std::string_view title = argv[1];
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 2;
    }
    // Told of every top-level window's map from before the program starts.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execv(argv[2], argv + 2);
        _exit(127);
    }

    constexpr double kTimeoutMs = 20000;
    Window window = None;
    double mappedMs = 0;
    while (window == None) {
        pollfd connection {ConnectionNumber(display), POLLIN, 0};
        if (!XPending(display) && poll(&connection, 1, 50) <= 0) {
            // Nothing mapped yet: a program that ended or hangs is not waited for.
            const bool ended = waitpid(child, nullptr, WNOHANG) == child;
            if (!ended && msSince(start) < kTimeoutMs)
                continue;
            if (!ended) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
            std::fprintf(stderr, "startup_probe: no window titled \"%s\" from %s\n", argv[1], argv[2]);
            return 3;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && hasTitle(display, event.xmap.window, title)) {
            mappedMs = msSince(start);
            window = event.xmap.window;
        }
    }
    sendEscape(display, window);
    int status = 0;
    waitpid(child, &status, 0);
    const double endedMs = msSince(start);
    XCloseDisplay(display);
    std::printf("%.1f %.1f\n", mappedMs, endedMs);
    return WIFEXITED(status) && WEXITSTATUS(status) != 127 ? 0 : 3;
}

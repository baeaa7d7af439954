// Times how a program's window behaves on a real X server while it opens one document: from the
// process's start until its window is on the screen, how long its event loop takes to answer the
// window manager's pings over the next seconds (the worst answer), its peak memory, and how long
// closing the window takes until the process has ended.
//
// window_probe [--watch SECONDS] PROGRAM ARGUMENT...   (DISPLAY names the screen)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

long peak_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The viewable top-level window of the process, or 0.
Window window_of(Display* display, pid_t pid) {
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                found = children[i];
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

void send_client_message(Display* display, Window window, Atom type, long first, long second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(type);
    event.xclient.data.l[1] = first;
    event.xclient.data.l[2] = second;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Milliseconds until the window answers a ping, or -1 after limit_ms.
double ping(Display* display, Window window, long serial, double limit_ms) {
    const Atom ping_atom = XInternAtom(display, "_NET_WM_PING", False);
    const auto start = Clock::now();
    send_client_message(display, window, ping_atom, serial, long(window));
    while (ms_between(start, Clock::now()) < limit_ms) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == ping_atom &&
                event.xclient.data.l[1] == serial)
                return ms_between(start, Clock::now());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    double watch_s = 3;
    if (argc > 2 && std::strcmp(argv[1], "--watch") == 0) {
        watch_s = std::atof(argv[2]);
        first = 3;
    }
    if (argc - first < 1) {
        std::fprintf(stderr, "usage: window_probe [--watch SECONDS] PROGRAM ARGUMENT...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_probe: no X display\n");
        return 2;
    }
    // Qt sends its answers to pings to the root window, to those that watch its structure.
    XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[first], argv + first);
        _exit(127);
    }
    Window window = 0;
    while (!window && ms_between(start, Clock::now()) < 30000) {
        window = window_of(display, child);
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double shown_ms = window ? ms_between(start, Clock::now()) : -1;
    double worst_ms = 0;
    long serial = 1;
    if (window) {
        const auto watching = Clock::now();
        while (ms_between(watching, Clock::now()) < watch_s * 1000) {
            const double answer = ping(display, window, serial++, 10000);
            if (answer < 0 || worst_ms < 0)
                worst_ms = -1;
            else if (answer > worst_ms)
                worst_ms = answer;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    const long peak = peak_kb(child);
    const auto closing = Clock::now();
    if (window)
        send_client_message(display, window, XInternAtom(display, "WM_DELETE_WINDOW", False), CurrentTime, 0);
    double closed_ms = -1;
    int status = 0;
    while (ms_between(closing, Clock::now()) < 10000) {
        if (waitpid(child, &status, WNOHANG) == child) {
            closed_ms = ms_between(closing, Clock::now());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (closed_ms < 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    // -1 stands for "never" (no window in 30 s, no answer in 10 s, not closed in 10 s).
    std::printf("shown_ms %.0f worst_answer_ms %.0f peak_mb %.0f closed_ms %.0f\n", shown_ms, worst_ms,
                double(peak) / 1024, closed_ms);
    XCloseDisplay(display);
    return 0;
}

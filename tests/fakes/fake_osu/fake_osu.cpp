// A stand-in for the game: one X11 window with _NET_WM_PID, driven by lines on standard input
// (focus, fullscreen, windowed, iconify, restore, resize W H, paint RRGGBB, second, grab-once: take
// the focus back the next time it is lost, quit) and logging what happens to it ("<ms> mapped",
// "<ms> focus-in", "<ms> focus-out while-grabbed", "<ms> click X Y", "<ms> grabbed back", ...) on
// standard output. Run it from a hard link named like the game's executable, or with the game's
// Windows path as argv[0].
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void log_line(const std::string& what) {
    std::printf("%lld %s\n", now_ms(), what.c_str());
    std::fflush(stdout);
}

Display* d = nullptr;
Window root;

Atom atom(const char* name) { return XInternAtom(d, name, False); }

// A focus change that a key grab made is logged with its mode: " grab", " ungrab" or " while-grabbed".
std::string focus_mode(int mode) {
    switch (mode) {
        case NotifyGrab: return " grab";
        case NotifyUngrab: return " ungrab";
        case NotifyWhileGrabbed: return " while-grabbed";
        default: return "";
    }
}

void client_message(Window w, Atom type, long a, long b = 0, long c = 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = a;
    e.xclient.data.l[1] = b;
    e.xclient.data.l[2] = c;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

Window make_window(int x, int y, int w, int h, const char* title) {
    const Window win = XCreateSimpleWindow(d, root, x, y, w, h, 0, BlackPixel(d, 0), WhitePixel(d, 0));
    XStoreName(d, win, title);
    const long pid = ::getpid();
    XChangeProperty(d, win, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(d, win, &hints);
    XSelectInput(d, win, StructureNotifyMask | FocusChangeMask | ButtonPressMask | ExposureMask);
    XMapWindow(d, win);
    XFlush(d);
    return win;
}

}  // namespace

// What osu! was started with, for the launch and map-opening checks: one line each for the
// arguments and the working folder, in the file MIRELOQUIN_FAKE_OSU_LOG names (appended).
void log_start(int argc, char** argv) {
    const char* path = std::getenv("MIRELOQUIN_FAKE_OSU_LOG");
    if (!path || !*path) return;
    std::FILE* f = std::fopen(path, "a");
    if (!f) return;
    std::string args;
    for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? " " : "") + "[" + argv[i] + "]";
    char cwd[4096] = "";
    if (!::getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    std::fprintf(f, "argv %s\ncwd %s\n", args.c_str(), cwd);
    std::fclose(f);
}

int main(int argc, char** argv) {
    log_start(argc, argv);
    // Given one argument (a map link or an .osz), the game takes it and the stand-in is done;
    // the window tests start it with four numbers (its place and size).
    if (argc == 2) return 0;
    int x = 100, y = 100, w = 800, h = 600;
    if (argc >= 5) {
        x = std::atoi(argv[1]);
        y = std::atoi(argv[2]);
        w = std::atoi(argv[3]);
        h = std::atoi(argv[4]);
    }
    d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "fake osu!: no display\n");
        return 1;
    }
    root = DefaultRootWindow(d);
    std::vector<Window> windows{make_window(x, y, w, h, "osu!")};
    log_line("started " + std::to_string(::getpid()));
    // A window manager that is still starting can lose a map request (openbox does when the window
    // is made while it takes over the screen): ask again until each window has been mapped once.
    std::vector<Window> unmapped_yet{windows.front()};
    long long asked_at = now_ms();
    std::string pending;
    bool grab_back = false;  // "grab-once": the next time the game loses the focus it asks for it back
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            switch (e.type) {
                case MapNotify:
                    std::erase(unmapped_yet, e.xmap.window);
                    log_line("mapped");
                    break;
                case UnmapNotify: log_line("unmapped"); break;
                case FocusIn: log_line("focus-in" + focus_mode(e.xfocus.mode)); break;
                case FocusOut:
                    log_line("focus-out" + focus_mode(e.xfocus.mode));
                    // osu!stable takes the foreground back from a window shown over it, at once. A
                    // key grab starting or ending moves no focus; a window shown while the hub key
                    // is still held takes it during the grab.
                    if (grab_back && e.xfocus.window == windows.front() &&
                        (e.xfocus.mode == NotifyNormal || e.xfocus.mode == NotifyWhileGrabbed)) {
                        grab_back = false;
                        client_message(windows.front(), atom("_NET_ACTIVE_WINDOW"), 2, CurrentTime);
                        XFlush(d);
                        log_line("grabbed back");
                    }
                    break;
                case ButtonPress:
                    log_line("click " + std::to_string(e.xbutton.x_root) + " " + std::to_string(e.xbutton.y_root));
                    break;
                case ConfigureNotify:
                    log_line("configure " + std::to_string(e.xconfigure.width) + "x" + std::to_string(e.xconfigure.height));
                    break;
                default: break;
            }
        }
        if (!unmapped_yet.empty() && now_ms() - asked_at > 500) {
            for (const Window win : unmapped_yet) XMapWindow(d, win);
            XFlush(d);
            asked_at = now_ms();
        }
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, 2, unmapped_yet.empty() ? 1000 : 100) < 0) continue;
        if (!(fds[1].revents & (POLLIN | POLLHUP))) continue;
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            const Window main = windows.front();
            if (line == "focus" || line == "restore") {
                XMapWindow(d, main);
                client_message(main, atom("_NET_ACTIVE_WINDOW"), 2, CurrentTime);
            } else if (line == "fullscreen" || line == "windowed") {
                client_message(main, atom("_NET_WM_STATE"), line == "fullscreen" ? 1 : 0,
                               long(atom("_NET_WM_STATE_FULLSCREEN")));
            } else if (line == "iconify") {
                XIconifyWindow(d, main, DefaultScreen(d));
            } else if (line.rfind("resize ", 0) == 0) {
                int nw = 0, nh = 0;
                if (std::sscanf(line.c_str() + 7, "%d %d", &nw, &nh) == 2 && nw > 0 && nh > 0)
                    XResizeWindow(d, main, unsigned(nw), unsigned(nh));
            } else if (line.rfind("paint ", 0) == 0) {
                // One known colour over the whole window (the X server keeps it painted), for the
                // checks that read the screen's pixels. TrueColor 24-bit: the pixel is the colour.
                const unsigned long colour = std::strtoul(line.c_str() + 6, nullptr, 16);
                XSetWindowBackground(d, main, colour);
                XClearWindow(d, main);
            } else if (line == "second") {
                windows.push_back(make_window(x + 50, y + 50, 400, 300, "osu! second"));
                unmapped_yet.push_back(windows.back());
                asked_at = now_ms();
            } else if (line == "grab-once") {
                grab_back = true;
            } else if (line == "quit") {
                XCloseDisplay(d);
                return 0;
            }
            XFlush(d);
            log_line("did " + line);
        }
    }
    XCloseDisplay(d);
    return 0;
}

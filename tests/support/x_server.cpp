#include "support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/program_environment.h"

namespace {

// Starts Xvfb, closed to the network, and waits until it takes connections;
// its display, ":N", or "" when it did not come up.
std::string start_xvfb(pid_t& pid, const std::string& screen,
                       const std::vector<std::string>& flags) {
    pid = -1;
    int ready[2];
    if (pipe(ready) != 0) return "";
    // -displayfd picks a free display number and writes it once the server
    // takes connections.
    std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen, "-nolisten", "tcp"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        close(ready[0]);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) return "";
    return ":" + number;
}

void stop_xvfb(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

::Display* x(void* connection) {
    return static_cast<::Display*>(connection);
}

// Runs a program with DISPLAY set to the server and waits for it.
int run_with_display(const std::string& display, std::vector<std::string> args) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        // xdotool complains when the window went away between the press and
        // the release, as it does when the press ends the program.
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Errors from requests on windows that went away meanwhile are expected.
int ignore_errors(::Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

VirtualXServer::VirtualXServer() {
    name_ = start_xvfb(pid_, "2048x1536x24", {"-noreset"});
    if (name_.empty()) return;
    XSetErrorHandler(ignore_errors);
    connection_ = XOpenDisplay(name_.c_str());
}

VirtualXServer::~VirtualXServer() {
    stop();
}

void VirtualXServer::stop() {
    if (connection_) XCloseDisplay(x(connection_));
    connection_ = nullptr;
    stop_xvfb(pid_);
}

unsigned long VirtualXServer::find_window(const std::string& prefix, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    ::Display* d = x(connection_);
    do {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(d, children[i], &attributes) ||
                    attributes.map_state != IsViewable) {
                    continue;
                }
                if (title(children[i]).rfind(prefix, 0) == 0) found = children[i];
            }
            XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

std::string VirtualXServer::title(unsigned long window) {
    char* name = nullptr;
    std::string result;
    if (XFetchName(x(connection_), window, &name) && name) {
        result = name;
        XFree(name);
    }
    return result;
}

WindowImage VirtualXServer::capture(unsigned long window) {
    ::Display* d = x(connection_);
    WindowImage result;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window, &attributes)) return result;
    XImage* image =
        XGetImage(d, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return result;
    result.width = attributes.width;
    result.height = attributes.height;
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
    for (int y = 0; y < result.height; ++y) {
        for (int px = 0; px < result.width; ++px) {
            result.pixels[y * result.width + px] = XGetPixel(image, px, y) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return result;
}

WindowImage VirtualXServer::capture_screen(int width, int height) {
    ::Display* d = x(connection_);
    WindowImage result;
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    if (!image) return result;
    result.width = width;
    result.height = height;
    result.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int px = 0; px < width; ++px)
            result.pixels[y * width + px] = XGetPixel(image, px, y) & 0xFFFFFF;
    }
    XDestroyImage(image);
    return result;
}

void VirtualXServer::resize(unsigned long window, int width, int height) {
    ::Display* d = x(connection_);
    // At the top left, so that the whole window stays on the screen, which
    // capturing it needs.
    XMoveResizeWindow(d, window, 0, 0, width, height);
    XSync(d, False);
}

void VirtualXServer::cover_screen() {
    ::Display* d = x(connection_);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(d, DefaultScreen(d));
    Window cover = XCreateWindow(d, DefaultRootWindow(d), 0, 0, DisplayWidth(d, DefaultScreen(d)),
                                 DisplayHeight(d, DefaultScreen(d)), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(d, cover);
    XSync(d, False);
    XDestroyWindow(d, cover);
    XSync(d, False);
}

void VirtualXServer::request_close(unsigned long window) {
    ::Display* d = x(connection_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
    XSync(d, False);
}

void VirtualXServer::press_key(unsigned long window, const std::string& key) {
    run_with_display(name_, {"xdotool", "key", "--window", std::to_string(window), key});
}

bool VirtualXServer::add_key(const std::string& keysym, const std::string& in_place_of) {
    ::Display* d = x(connection_);
    KeySym sym = XStringToKeysym(keysym.c_str());
    if (sym == NoSymbol) return false;
    int key_code = 0;
    if (!in_place_of.empty()) {
        const KeySym replaced = XStringToKeysym(in_place_of.c_str());
        if (replaced != NoSymbol) key_code = XKeysymToKeycode(d, replaced);
    } else {
        int first = 0, last = 0, per_code = 0;
        XDisplayKeycodes(d, &first, &last);
        KeySym* map = XGetKeyboardMapping(d, KeyCode(first), last - first + 1, &per_code);
        if (!map) return false;
        for (int code = last; code >= first && !key_code; --code) {
            bool empty = true;
            for (int i = 0; i < per_code; ++i)
                empty = empty && map[(code - first) * per_code + i] == 0;
            if (empty) key_code = code;
        }
        XFree(map);
    }
    if (!key_code) return false;
    // With Shift or without: the same character.
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(d, key_code, 2, both, 1);
    XSync(d, False);
    return true;
}

bool VirtualXServer::exists(unsigned long window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(x(connection_), window, &attributes) != 0;
}

ForwardedDisplay::ForwardedDisplay(const VirtualXServer& server, long long cut_after) {
    int out[2];
    if (pipe(out) != 0) return;
    std::string socket = "/tmp/.X11-unix/X" + server.name().substr(1);
    std::string cut = std::to_string(cut_after);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // The name the server goes by to tell a forwarded client.
        execl(CRLOCUS_X_FORWARDER, "ssh", socket.c_str(), cut.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    pollfd p{out[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 5000) == 1 && read(out[0], &c, 1) == 1 && c != '\n') name_ += c;
    close(out[0]);
}

ForwardedDisplay::~ForwardedDisplay() {
    cut();
}

void ForwardedDisplay::cut() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

pid_t spawn_program(const std::vector<std::string>& args, const ProgramRun& how) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (how.own_group) setpgid(0, 0);
        use_environment(how.settings);
        const int out = ::open(how.output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // Here as well as in the child, so that the group is there before
    // anyone ends it.
    if (pid > 0 && how.own_group) setpgid(pid, pid);
    return pid;
}

int run_program(const std::vector<std::string>& args, const ProgramRun& how) {
    int status = 0;
    waitpid(spawn_program(args, how), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void end_program(pid_t& pid) {
    if (pid <= 0) return;
    kill(getpgid(pid) == pid ? -pid : pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

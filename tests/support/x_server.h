// A virtual X server (Xvfb) for the tests that need one, on a display number
// of its own so that tests running side by side do not meet, and the few X
// requests the tests make of it. Nothing of Xlib shows here: its Display
// would clash with the program's.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct WindowImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row after row

    std::uint32_t at(int x, int y) const { return pixels[y * width + x]; }
};

class VirtualXServer {
  public:
    // Starts the server and connects to it; started() tells whether it came up.
    VirtualXServer();
    ~VirtualXServer();
    // Shuts the server down, as when it crashes or the network to it breaks.
    void stop();
    VirtualXServer(const VirtualXServer&) = delete;
    VirtualXServer& operator=(const VirtualXServer&) = delete;

    bool started() const { return connection_ != nullptr; }
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

    // The viewable top-level window whose title starts with prefix, waiting
    // up to timeout_ms for it to appear; 0 when none did.
    unsigned long find_window(const std::string& prefix, int timeout_ms);
    std::string title(unsigned long window);
    WindowImage capture(unsigned long window);
    // The top left width x height pixels of the whole screen.
    WindowImage capture_screen(int width, int height);
    // Moves the window to the top left of the screen and resizes it.
    void resize(unsigned long window, int width, int height);
    // Covers the whole screen with a white window and takes it away again,
    // leaving every window below to be repainted.
    void cover_screen();
    // Asks the window to close, as a window manager's close button does.
    void request_close(unsigned long window);
    // Presses and releases a key (an X keysym name such as "q" or "Shift_L")
    // in the window.
    void press_key(unsigned long window, const std::string& key);
    // True while the window exists.
    bool exists(unsigned long window);
    // Puts the keysym (a name such as "eacute") on a key of its own, so that
    // typing a character the keyboard lacks changes no mapping under the
    // feet of a client reading keys meanwhile; or on the key of in_place_of,
    // for a client that takes only the keys of a keyboard it knows (SDL).
    // Before the client starts.
    bool add_key(const std::string& keysym, const std::string& in_place_of = {});

  private:
    int pid_ = -1;
    std::string name_;
    void* connection_ = nullptr;
};

// The server reached as over ssh's X11 forwarding (through a forwarder the
// server takes for ssh): a remote client's connection, with no shared memory
// however much the server offers it.
class ForwardedDisplay {
  public:
    // cut_after: the connection breaks once the clients sent that many
    // bytes; -1 for never.
    explicit ForwardedDisplay(const VirtualXServer& server, long long cut_after = -1);
    ~ForwardedDisplay();
    ForwardedDisplay(const ForwardedDisplay&) = delete;
    ForwardedDisplay& operator=(const ForwardedDisplay&) = delete;

    // "127.0.0.1:N" for DISPLAY; "" when the forwarder did not start.
    const std::string& name() const { return name_; }
    // Breaks every connection at once, as a link that goes down does.
    void cut();

  private:
    int pid_ = -1;
    std::string name_;
};

// How a program the tests start on a display runs.
struct ProgramRun {
    // "NAME=value", on top of this process's environment; DISPLAY among them.
    std::vector<std::string> settings;
    // Where its output and errors go, appended.
    std::string output = "/dev/null";
    // It leads a process group of its own, so that end_program ends all it
    // started.
    bool own_group = false;
};

pid_t spawn_program(const std::vector<std::string>& args, const ProgramRun& how);
// Its exit status; -1 when it did not exit.
int run_program(const std::vector<std::string>& args, const ProgramRun& how);
// Ends the program, and its whole process group when it leads one; pid
// becomes -1. Nothing for a pid of no program (<= 0).
void end_program(pid_t& pid);

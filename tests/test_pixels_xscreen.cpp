#include "test_pixels_xscreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
::Display* x(void* connection) {
    return static_cast<::Display*>(connection);
}
}  // namespace

VirtualScreen::VirtualScreen() {
    int ready[2];
    if (pipe(ready) != 0) return;
    server_ = fork();
    if (server_ == 0) {
        close(ready[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(ready[1]);
        // A free display number, written once the server takes connections.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    connection_ = XOpenDisplay(name_.c_str());
}

VirtualScreen::~VirtualScreen() {
    if (connection_) XCloseDisplay(x(connection_));
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

std::vector<ScreenPixel> VirtualScreen::capture(int width, int height) {
    std::vector<ScreenPixel> out(std::size_t(width) * height, ScreenPixel{0, 0, 0});
    XImage* image = XGetImage(x(connection_), DefaultRootWindow(x(connection_)), 0, 0,
                              unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return out;
    for (int y = 0; y < height; ++y) {
        for (int xx = 0; xx < width; ++xx) {
            unsigned long p = XGetPixel(image, xx, y);
            out[std::size_t(y) * width + xx] = {std::uint8_t(p >> 16), std::uint8_t(p >> 8),
                                                std::uint8_t(p)};
        }
    }
    XDestroyImage(image);
    return out;
}

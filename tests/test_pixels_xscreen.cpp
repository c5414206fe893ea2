/*
 * Runs an Xvfb server with one Xlib connection to it, and reads its root window back as 8-bit
 * colours.
 */
#include "test_pixels_xscreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/xvfb.h"

namespace {
::Display* x(void* connection) {
    return static_cast<::Display*>(connection);
}
}  // namespace

VirtualScreen::VirtualScreen() {
    name_ = start_xvfb(server_, "1024x768x24");
    if (!name_.empty()) connection_ = XOpenDisplay(name_.c_str());
}

VirtualScreen::~VirtualScreen() {
    // The connection closes while the server still runs, since Xlib ends the process when it loses
    // its server.
    if (connection_) XCloseDisplay(x(connection_));
    stop_xvfb(server_);
}

std::vector<ScreenPixel> VirtualScreen::capture(int width, int height) {
    std::vector<ScreenPixel> out(std::size_t(width) * height, ScreenPixel{0, 0, 0});
    // The rectangle must lie inside the 1024x768 root window, or the request fails with BadMatch.
    XImage* image = XGetImage(x(connection_), DefaultRootWindow(x(connection_)), 0, 0,
                              unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return out;
    for (int y = 0; y < height; ++y) {
        for (int xx = 0; xx < width; ++xx) {
            // Red is in bits 16 to 23, so 0x102030 gives {0x10, 0x20, 0x30}.
            unsigned long p = XGetPixel(image, xx, y);
            out[std::size_t(y) * width + xx] = {std::uint8_t(p >> 16), std::uint8_t(p >> 8),
                                                std::uint8_t(p)};
        }
    }
    XDestroyImage(image);
    return out;
}

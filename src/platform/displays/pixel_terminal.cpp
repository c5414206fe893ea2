#include "platform/displays/pixel_terminal.h"

#include <cstdlib>
#include <cstring>

#include "platform/escapes.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"

namespace {

TextArea text_area() {
    TerminalSize size = terminal_size();
    TextArea area{size.columns, size.rows, size.pixel_width, size.pixel_height};
    if (area.pixel_width == 0 || area.pixel_height == 0) {
        area.pixel_width = terminal_capabilities().pixel_width;
        area.pixel_height = terminal_capabilities().pixel_height;
    }
    return area;
}

}  // namespace

bool PixelTerminalDisplay::open() {
    const char* forced = std::getenv("CRLOCUS_DISPLAY");
    if (!terminal_in_foreground() || !graphics_reach_terminal()) return false;
    if (!terminal_shows_images() && !(forced && std::strcmp(forced, name()) == 0)) return false;
    layout_ = lay_out(Framebuffer::MAX_WIDTH, Framebuffer::MAX_HEIGHT, text_area());
    sent_.clear();
    take_resize();  // the layout above has the size as it is now
    terminal_write(std::string(CLEAR_SCREEN) + HIDE_CURSOR);
    return true;
}

bool PixelTerminalDisplay::pump(const Framebuffer& fb) {
    if (take_resize()) {
        layout_ = lay_out(fb.width, fb.height, text_area());
        sent_.clear();
        terminal_write(erase_image() + CLEAR_SCREEN);
    }
    return false;
}

void PixelTerminalDisplay::leave(const Framebuffer&) {
    terminal_write(cursor_to(layout_.rows + 1, 1) + SHOW_CURSOR);
}

void PixelTerminalDisplay::close() {
    terminal_write(erase_image() + CLEAR_SCREEN + SHOW_CURSOR);
}

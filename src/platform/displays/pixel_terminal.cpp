#include "platform/displays/pixel_terminal.h"

#include "platform/escapes.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"
#include "platform/text_screen.h"

namespace {

TextArea text_area() {
    const TerminalSize size = text_area_size();
    return {size.columns, size.rows, size.pixel_width, size.pixel_height};
}

}  // namespace

bool PixelTerminalDisplay::open() {
    layout_ = lay_out(Framebuffer::MAX_WIDTH, Framebuffer::MAX_HEIGHT, text_area());
    image_shown_ = false;
    repaint_ = false;
    take_resize();  // the layout above has the size as it is now
    clear_text_screen({}, HIDE_CURSOR);
    return true;
}

bool PixelTerminalDisplay::take_repaint() {
    const bool repaint = repaint_;
    repaint_ = false;
    return repaint;
}

// After a stop others had the terminal: the screen may hold their text and
// the cursor show again.
bool PixelTerminalDisplay::pump(const Framebuffer& fb) {
    const bool continued = take_continued();
    if (take_resize() || continued) {
        layout_ = lay_out(fb.width, fb.height, text_area());
        clear_text_screen(erase_image(), HIDE_CURSOR);
        image_shown_ = false;
        repaint_ = true;
    }
    return false;
}

void PixelTerminalDisplay::leave(const Framebuffer&) {
    terminal_write(cursor_to(layout_.rows + 1, 1) + SHOW_CURSOR);
}

void PixelTerminalDisplay::close() {
    clear_text_screen(erase_image(), SHOW_CURSOR);
}

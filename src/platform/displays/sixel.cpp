// The picture as a sixel image in the terminal the dialogue ran in.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/displays/all_displays.h"
#include "platform/displays/pixel_scale.h"
#include "platform/displays/sixel_encoder.h"
#include "platform/probe_replies.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"

namespace {

constexpr char CLEAR_SCREEN[] = "\x1b[H\x1b[2J";
constexpr char CURSOR_HOME[] = "\x1b[H";
constexpr char HIDE_CURSOR[] = "\x1b[?25l";
constexpr char SHOW_CURSOR[] = "\x1b[?25h";

std::string cursor_to(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

TextArea text_area() {
    TerminalSize size = terminal_size();
    TextArea area{size.columns, size.rows, size.pixel_width, size.pixel_height};
    if (area.pixel_width == 0 || area.pixel_height == 0) {
        area.pixel_width = terminal_capabilities().pixel_width;
        area.pixel_height = terminal_capabilities().pixel_height;
    }
    return area;
}

class SixelDisplay final : public Display {
  public:
    const char* name() const override { return "sixel"; }

    bool open() override {
        const char* forced = std::getenv("CRLOCUS_DISPLAY");
        if (!terminal_in_foreground()) return false;
        if (!terminal_capabilities().sixel && !(forced && std::strcmp(forced, "sixel") == 0))
            return false;
        layout_ = lay_out(Framebuffer::MAX_WIDTH, Framebuffer::MAX_HEIGHT, text_area());
        sent_.clear();
        take_resize();  // the layout above has the size as it is now
        terminal_write(std::string(CLEAR_SCREEN) + HIDE_CURSOR);
        return true;
    }

    void show(const Framebuffer& fb) override {
        std::string image = encode_sixel(scale_down(fb, layout_.step), DEFAULT_PALETTE);
        if (image == sent_) return;
        sent_ = image;
        if (terminal_capabilities().tmux_passthrough) image = tmux_passthrough(image);
        terminal_write(CURSOR_HOME + image);
    }

    bool pump(const Framebuffer& fb) override {
        if (take_resize()) {
            layout_ = lay_out(fb.width, fb.height, text_area());
            sent_.clear();
            terminal_write(CLEAR_SCREEN);
        }
        show(fb);
        return false;
    }

    void leave(const Framebuffer& fb) override {
        show(fb);
        terminal_write(cursor_to(layout_.rows + 1, 1) + SHOW_CURSOR);
    }

    void close() override { terminal_write(std::string(CLEAR_SCREEN) + SHOW_CURSOR); }

  private:
    PictureLayout layout_;
    std::string sent_;  // the image on the screen, as encoded
};

}  // namespace

std::unique_ptr<Display> make_sixel_display() {
    return std::make_unique<SixelDisplay>();
}

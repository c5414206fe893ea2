// The picture as an image of the kitty graphics protocol in the terminal the
// dialogue ran in.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/displays/all_displays.h"
#include "platform/displays/kitty_encoder.h"
#include "platform/displays/pixel_scale.h"
#include "platform/probe_replies.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"

namespace {

constexpr char CLEAR_SCREEN[] = "\x1b[H\x1b[2J";
constexpr char CURSOR_HOME[] = "\x1b[H";
constexpr char HIDE_CURSOR[] = "\x1b[?25l";
constexpr char SHOW_CURSOR[] = "\x1b[?25h";

// Distinct enough not to replace another program's image left on the screen.
constexpr int IMAGE_ID = 0x43524c;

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

class KittyDisplay final : public Display {
  public:
    const char* name() const override { return "kitty"; }

    bool open() override {
        const char* forced = std::getenv("CRLOCUS_DISPLAY");
        if (!terminal_in_foreground()) return false;
        if (!terminal_capabilities().kitty_graphics &&
            !(forced && std::strcmp(forced, "kitty") == 0))
            return false;
        layout_ = lay_out(Framebuffer::MAX_WIDTH, Framebuffer::MAX_HEIGHT, text_area());
        sent_.clear();
        take_resize();  // the layout above has the size as it is now
        terminal_write(std::string(CLEAR_SCREEN) + HIDE_CURSOR);
        return true;
    }

    // The image is padded to whole cells, so that the cells it is placed
    // over take it at its own size.
    void show(const Framebuffer& fb) override {
        std::string png =
            encode_png(scale_down(fb, layout_.step), DEFAULT_PALETTE,
                       layout_.columns * layout_.cell_width, layout_.rows * layout_.cell_height);
        if (png == sent_) return;
        std::string commands = sent_.empty() ? std::string() : wrapped(kitty_delete(IMAGE_ID));
        commands += CURSOR_HOME;
        commands += wrapped(kitty_show(png, IMAGE_ID, layout_.columns, layout_.rows));
        sent_ = std::move(png);
        terminal_write(commands);
    }

    bool pump(const Framebuffer& fb) override {
        if (take_resize()) {
            layout_ = lay_out(fb.width, fb.height, text_area());
            sent_.clear();
            terminal_write(wrapped(kitty_delete(IMAGE_ID)) + CLEAR_SCREEN);
        }
        show(fb);
        return false;
    }

    void leave(const Framebuffer& fb) override {
        show(fb);
        terminal_write(cursor_to(layout_.rows + 1, 1) + SHOW_CURSOR);
    }

    void close() override {
        terminal_write(wrapped(kitty_delete(IMAGE_ID)) + CLEAR_SCREEN + SHOW_CURSOR);
    }

  private:
    static std::string wrapped(std::string commands) {
        if (terminal_capabilities().tmux_passthrough) return tmux_passthrough(commands);
        return commands;
    }

    PictureLayout layout_;
    std::string sent_;  // the PNG on the screen
};

}  // namespace

std::unique_ptr<Display> make_kitty_display() {
    return std::make_unique<KittyDisplay>();
}

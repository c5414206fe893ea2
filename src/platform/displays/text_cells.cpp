// The picture drawn with text cells on the terminal's main screen, where any
// terminal that can place its cursor shows it. After the run the picture
// stays in the terminal's scrollback like any other output.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/displays/all_displays.h"
#include "platform/displays/cell_encoder.h"
#include "platform/escapes.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"

namespace {

class TextCellsDisplay final : public Display {
  public:
    const char* name() const override { return "text"; }

    // A process outside the terminal's foreground has no say on its screen
    // (and without a terminal there is no foreground to be in).
    bool open() override {
        if (!terminal_places_cursor() || !terminal_in_foreground()) return false;
        charset_ =
            charset_for_locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
        // A resize during the dialogue is already in the size taken here.
        take_resize();
        lay_out();
        terminal_write(std::string(CLEAR_SCREEN) + HIDE_CURSOR);
        return true;
    }

    void show(const Framebuffer& fb) override {
        CellGrid cells = encode_cells(fb, layout_);
        std::string picture = pending_ + encode_changes(shown_, cells, layout_, charset_);
        pending_.clear();
        shown_ = std::move(cells);
        if (!picture.empty()) terminal_write(picture);
    }

    bool pump(const Framebuffer&) override {
        if (take_resize()) {
            lay_out();
            pending_ = CLEAR_SCREEN;
        }
        return false;
    }

    void leave(const Framebuffer&) override {
        terminal_write(cursor_to(layout_.top + layout_.rows + 1, 1) + RESET_COLOUR + SHOW_CURSOR);
    }

    void close() override {
        terminal_write(std::string(RESET_COLOUR) + CLEAR_SCREEN + SHOW_CURSOR);
    }

  private:
    void lay_out() {
        const TerminalSize size = terminal_size();
        layout_ = lay_out_cells(size.columns, size.rows);
        shown_.clear();
    }

    CellCharset charset_ = CellCharset::ASCII;
    CellLayout layout_;
    CellGrid shown_;       // what the screen holds; empty before the first picture
    std::string pending_;  // goes out with the next picture
};

}  // namespace

std::unique_ptr<Display> make_text_cells_display() {
    return std::make_unique<TextCellsDisplay>();
}

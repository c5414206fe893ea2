// The picture drawn with text cells on the terminal's main screen, where any
// terminal that can place its cursor shows it. After the run the picture
// stays in the terminal's scrollback like any other output.
#include <string>

#include "platform/display_chooser.h"
#include "platform/displays/all_displays.h"
#include "platform/displays/cell_encoder.h"
#include "platform/environment.h"
#include "platform/escapes.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"
#include "platform/text_screen.h"

namespace {

class TextCellsDisplay final : public Display {
  public:
    const char* name() const override { return "text"; }

    bool open() override {
        charset_ = text_charset(environment());
        colours_ = environment().true_colour ? CellColours::EXACT : CellColours::TERMINAL_PALETTE;
        // A resize during the dialogue is already in the size taken here.
        take_resize();
        lay_out();
        repaint_ = false;
        clear_text_screen({}, HIDE_CURSOR);
        return true;
    }

    void show(const Framebuffer& fb) override {
        CellGrid cells = encode_cells(fb, layout_);
        std::string picture = encode_changes(shown_, cells, layout_, charset_, colours_);
        shown_ = std::move(cells);
        if (!picture.empty()) terminal_write(picture);
    }

    bool take_repaint() override {
        const bool repaint = repaint_;
        repaint_ = false;
        return repaint;
    }

    // After a stop others had the terminal: the screen may hold their text
    // and the cursor show again.
    bool pump(const Framebuffer&) override {
        const bool continued = take_continued();
        if (take_resize() || continued) {
            lay_out();
            clear_text_screen({}, HIDE_CURSOR);
            repaint_ = true;
        }
        return false;
    }

    void leave(const Framebuffer&) override {
        terminal_write(cursor_to(layout_.top + layout_.rows + 1, 1) + RESET_COLOUR + SHOW_CURSOR);
    }

    void close() override { clear_text_screen({}, SHOW_CURSOR); }

  private:
    void lay_out() {
        const TerminalSize size = terminal_size();
        layout_ = lay_out_cells(size.columns, size.rows, cell_size());
        shown_.clear();
    }

    CellCharset charset_ = CellCharset::ASCII;
    CellColours colours_ = CellColours::TERMINAL_PALETTE;
    CellLayout layout_;
    CellGrid shown_;  // what the screen holds; empty before the first picture
    bool repaint_ = false;
};

}  // namespace

std::unique_ptr<Display> make_text_cells_display() {
    return std::make_unique<TextCellsDisplay>();
}

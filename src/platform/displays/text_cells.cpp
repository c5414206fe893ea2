// The picture drawn with text cells on the terminal's main screen, where any
// terminal that can place its cursor shows it. After the run the picture
// stays in the terminal's scrollback like any other output.
#include <string>

#include "platform/cell_size.h"
#include "platform/displays/all_displays.h"
#include "platform/displays/cell_encoder.h"
#include "platform/displays/terminal_picture.h"
#include "platform/environment.h"
#include "platform/escapes.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"
#include "platform/text_screen.h"

namespace {

class TextCellsDisplay final : public TerminalPicture {
  public:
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

    // After a stop others had the terminal: the screen may hold their text
    // and the cursor show again.
    bool pump(const Framebuffer& fb) override {
        const bool continued = take_continued();
        if (take_resize() || continued) {
            lay_out();
            clear_text_screen({}, HIDE_CURSOR + (continued ? readout_.resume() : ""));
            repaint_ = true;
        }
        follow_pointer([&](int column, int row, CellPixels& cell) {
            return cell_pixels(fb, column, row, cell);
        });
        return false;
    }

    void leave(const Framebuffer&) override {
        terminal_write(readout_.stop() + cursor_to(layout_.top + layout_.rows + 1, 1) +
                       RESET_COLOUR + SHOW_CURSOR);
    }

    void close() override { clear_text_screen(readout_.stop(), SHOW_CURSOR); }

  private:
    void lay_out() {
        const TerminalSize size = terminal_size();
        layout_ = lay_out_cells(size.columns, size.rows, cell_size(size));
        shown_.clear();
        // The line under the picture, where the cursor goes at the end.
        readout_.place(layout_.top + layout_.rows + 1, layout_.left + 1,
                       size.columns - layout_.left);
    }

    // The pixels the dots of the cell (counted from 1) cover.
    bool cell_pixels(const Framebuffer& fb, int column, int row, CellPixels& cell) const {
        const int x = column - 1 - layout_.left;
        const int y = row - 1 - layout_.top;
        if (x < 0 || y < 0 || x >= layout_.columns || y >= layout_.rows) return false;
        const PixelSpan across = pixels_of_dots(2 * x, 2 * x + 2, layout_.dot_width, fb.width);
        const PixelSpan down = pixels_of_dots(4 * y, 4 * y + 4, layout_.dot_height, fb.height);
        cell = {across.first,         down.first, across.end, down.end, across.end - across.first,
                down.end - down.first};
        return true;
    }

    CellCharset charset_ = CellCharset::ASCII;
    CellColours colours_ = CellColours::TERMINAL_PALETTE;
    CellLayout layout_;
    CellGrid shown_;  // what the screen holds; empty before the first picture
};

}  // namespace

std::unique_ptr<Display> make_text_cells_display() {
    return std::make_unique<TextCellsDisplay>();
}

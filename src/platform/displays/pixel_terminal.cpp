#include "platform/displays/pixel_terminal.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/cell_size.h"
#include "platform/escapes.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"
#include "platform/text_screen.h"
#include "platform/tmux_pane.h"
#include "platform/typed_input.h"

namespace {

// Inside tmux, what is meant for the terminal itself goes through tmux's
// passthrough.
bool through_tmux() {
    return terminal_capabilities().tmux_passthrough;
}

}  // namespace

// Inside tmux the image reaches the terminal only while the pane is shown,
// and tmux's redraw of a pane shown again wipes a sixel image: the pane's
// focus reports tell when to send it again.
bool PixelTerminalDisplay::open() {
    image_shown_ = false;
    repaint_ = false;
    take_resize();  // the layout below has the size as it is now
    lay_out(Framebuffer::MAX_WIDTH, Framebuffer::MAX_HEIGHT);
    if (through_tmux()) {
        clear_text_screen({}, std::string(HIDE_CURSOR) + FOCUS_REPORTS_ON);
        expect_reports();
    } else {
        clear_text_screen({}, HIDE_CURSOR);
    }
    return true;
}

void PixelTerminalDisplay::lay_out(int width, int height) {
    const TerminalSize size = terminal_size();
    layout_ = ::lay_out(width, height, size, cell_size(size));
    // The line under the picture, where the cursor goes at the end.
    readout_.place(layout_.rows + 1, 1, size.columns);
}

// The picture's pixels under the image's cell (counted from 1).
bool PixelTerminalDisplay::cell_pixels(const Framebuffer& fb, int column, int row,
                                       CellPixels& cell) const {
    const int x = column - 1;
    const int y = row - 1;
    if (x < 0 || y < 0 || x >= layout_.columns || y >= layout_.rows) return false;
    const int width = layout_.cell_width * layout_.step;
    const int height = layout_.cell_height * layout_.step;
    cell = {x * width,
            y * height,
            std::min((x + 1) * width, fb.width),
            std::min((y + 1) * height, fb.height),
            width,
            height};
    return cell.left < cell.right && cell.top < cell.bottom;
}

std::string PixelTerminalDisplay::wrapped(std::string_view commands) {
    if (through_tmux()) return tmux_passthrough(commands);
    return std::string(commands);
}

// tmux keeps the pane's cursor apart from the outer terminal's, so the
// cursor is placed twice: the pane's for tmux, the outer one inside the
// passthrough. Where tmux does not tell the pane's place, the image goes
// where tmux left the cursor, right when this pane is the active one.
void PixelTerminalDisplay::send_at_home(std::string before, std::string_view image) const {
    std::string commands = std::move(before);
    commands += CURSOR_HOME;
    if (!through_tmux()) {
        commands += image;
    } else if (const std::optional<PanePlace> pane = tmux_pane_place()) {
        commands += tmux_passthrough(cursor_to(pane->top + 1, pane->left + 1) + std::string(image));
    } else {
        commands += tmux_passthrough(image);
    }
    terminal_write(commands);
}

// After a stop others had the terminal: the screen may hold their text and
// the cursor show again.
bool PixelTerminalDisplay::pump(const Framebuffer& fb) {
    const bool continued = take_continued();
    const bool resized = take_resize();
    // Where only the terminal tells its pixels, the picture is laid out
    // again when it has answered.
    if (resized) ask_text_area_again();
    if (resized || continued || take_text_area_news()) {
        const std::string erase = erase_passed_through();
        // tmux may have moved the pane.
        if (through_tmux()) ask_tmux_pane_place();
        lay_out(fb.width, fb.height);
        clear_text_screen(erase_image(),
                          HIDE_CURSOR + erase + (continued ? readout_.resume() : ""));
        image_shown_ = false;
        repaint_ = true;
    }
    if (take_focus_news().back) repaint_ = true;
    follow_pointer(
        [&](int column, int row, CellPixels& cell) { return cell_pixels(fb, column, row, cell); });
    return false;
}

// A terminal that shrinks keeps the part of an image that no longer fits
// below its last row, where no erase reaches it; tmux clears a pane by
// scrolling it up, which brings that part back into view beside a smaller
// picture. So after the clear, the cells the image covered in the pane are
// written over with blanks in the terminal itself, through the passthrough.
// Blanks, not an erase: xterm may not yet have moved the image with the
// scroll when an erase that comes with it runs, while text it shows first.
std::string PixelTerminalDisplay::erase_passed_through() const {
    if (!through_tmux() || !image_shown_) return {};
    const std::optional<PanePlace> pane = tmux_pane_place();
    if (!pane) return {};
    const TerminalSize size = terminal_size();
    const std::string blanks(static_cast<std::size_t>(std::min(layout_.columns, size.columns)),
                             ' ');
    std::string commands = RESET_COLOUR;
    for (int row = 0; row < std::min(layout_.rows, size.rows); ++row)
        commands += cursor_to(pane->top + 1 + row, pane->left + 1) + blanks;
    return tmux_passthrough(commands);
}

void PixelTerminalDisplay::leave(const Framebuffer&) {
    terminal_write(readout_.stop() + cursor_to(layout_.rows + 1, 1) + SHOW_CURSOR +
                   (through_tmux() ? FOCUS_REPORTS_OFF : ""));
}

void PixelTerminalDisplay::close() {
    clear_text_screen(erase_image() + readout_.stop(),
                      std::string(SHOW_CURSOR) + (through_tmux() ? FOCUS_REPORTS_OFF : ""));
}

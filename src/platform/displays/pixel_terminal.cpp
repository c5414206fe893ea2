#include "platform/displays/pixel_terminal.h"

#include <optional>
#include <utility>

#include "platform/escapes.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"
#include "platform/text_screen.h"
#include "platform/tmux_pane.h"
#include "platform/typed_input.h"

namespace {

PictureLayout lay_out_now(int width, int height) {
    return lay_out(width, height, terminal_size(), cell_size());
}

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
    layout_ = lay_out_now(Framebuffer::MAX_WIDTH, Framebuffer::MAX_HEIGHT);
    image_shown_ = false;
    repaint_ = false;
    take_resize();  // the layout above has the size as it is now
    if (through_tmux()) {
        clear_text_screen({}, std::string(HIDE_CURSOR) + FOCUS_REPORTS_ON);
        expect_focus_reports();
    } else {
        clear_text_screen({}, HIDE_CURSOR);
    }
    return true;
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
        layout_ = lay_out_now(fb.width, fb.height);
        clear_text_screen(erase_image(), HIDE_CURSOR);
        image_shown_ = false;
        repaint_ = true;
    }
    if (take_focus_news().back) repaint_ = true;
    return false;
}

void PixelTerminalDisplay::leave(const Framebuffer&) {
    terminal_write(cursor_to(layout_.rows + 1, 1) + SHOW_CURSOR +
                   (through_tmux() ? FOCUS_REPORTS_OFF : ""));
}

void PixelTerminalDisplay::close() {
    clear_text_screen(erase_image(),
                      std::string(SHOW_CURSOR) + (through_tmux() ? FOCUS_REPORTS_OFF : ""));
}

#include "platform/displays/terminal_readout.h"

#include "platform/environment.h"
#include "platform/escapes.h"
#include "platform/terminal.h"

// Reading the reports means reading every key typed while the picture is
// shown: the one that ends the run is then handed back to the terminal for
// the shell, so the reports are asked for only where that works. A key
// typed before they are asked for is a key, and ends the wait unread. The
// Linux console and a terminal that places no cursor report no mouse.
std::string TerminalReadout::start() {
    asked_ = true;
    const Environment& place = environment();
    started_ = place.places_cursor && !place.linux_console && terminal_can_give_back() &&
               !typed_byte_waiting();
    if (!started_) return {};
    expect_reports();
    terminal_set_release(MOUSE_REPORTS_OFF);
    return MOUSE_REPORTS_ON;
}

std::string TerminalReadout::resume() const {
    return started_ ? MOUSE_REPORTS_ON : "";
}

void TerminalReadout::place(int row, int column, int width) {
    row_ = row;
    column_ = column;
    width_ = width;
    shown_.clear();
}

std::string TerminalReadout::show(const std::string& text) {
    // The last column stays free: a character there would leave the
    // terminal about to wrap, and the erase would take it.
    const std::string line = text.substr(0, width_ > 1 ? std::size_t(width_ - 1) : 0);
    if (line == shown_ || row_ < 1) return {};
    shown_ = line;
    return cursor_to(row_, column_) + line + ERASE_LINE;
}

std::string TerminalReadout::stop() {
    if (!started_) return {};
    started_ = false;
    std::string out = shown_.empty() ? std::string() : cursor_to(row_, column_) + ERASE_LINE;
    shown_.clear();
    terminal_set_release({});
    return out + MOUSE_REPORTS_OFF;
}

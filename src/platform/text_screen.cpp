#include "platform/text_screen.h"

#include <algorithm>
#include <string>

#include "platform/environment.h"
#include "platform/escapes.h"
#include "platform/terminal.h"
#include "platform/utf8.h"

namespace {

constexpr char LINE_END[] = "\r\n";

struct TextScreen {
    // Counted from 0.
    int row = 0;
    int column = 0;
    std::string out;  // collected for one write
    // The size the output collected so far is laid out for.
    TerminalSize size;
    bool size_known = false;
};

TextScreen screen;

// The terminal may have shrunk under the cursor since it was last placed.
const TerminalSize& current_size() {
    if (!screen.size_known) {
        screen.size = terminal_size();
        screen.size_known = true;
    }
    screen.row = std::min(screen.row, screen.size.rows - 1);
    screen.column = std::min(screen.column, screen.size.columns - 1);
    return screen.size;
}

void cursor_to_model() {
    screen.out += cursor_to(screen.row + 1, screen.column + 1);
}

}  // namespace

// A terminal that cannot place its cursor has no way to clear either: it is
// left as it is, and the text goes on where its cursor stands, at the start
// of a line after the command that started the program.
void clear_text_screen(std::string_view before, std::string_view after) {
    screen.out += before;
    if (environment().places_cursor) {
        screen.out += RESET_COLOUR;
        screen.out += CLEAR_SCREEN;
    }
    screen.out += after;
    screen.row = 0;
    screen.column = 0;
    screen_flush();
}

void screen_put(std::uint8_t character) {
    const TerminalSize& size = current_size();
    if (environment().charset == Charset::SINGLE_BYTE) {
        screen.out += static_cast<char>(character);
    } else {
        screen.out += utf8_encoded(character);
    }
    if (++screen.column == size.columns) screen_new_line();
}

void screen_carriage_return() {
    screen.out += '\r';
    screen.column = 0;
}

void screen_new_line() {
    const TerminalSize& size = current_size();
    screen.out += LINE_END;
    screen.column = 0;
    if (screen.row < size.rows - 1) ++screen.row;
}

void screen_erase_back() {
    const TerminalSize& size = current_size();
    if (screen.column > 0) {
        screen.out += "\b \b";
        --screen.column;
    } else if (screen.row > 0) {
        --screen.row;
        screen.column = size.columns - 1;
        cursor_to_model();
        screen.out += ' ';
        cursor_to_model();
    }
}

void screen_flush() {
    terminal_write(screen.out);
    screen.out.clear();
    screen.size_known = false;
}

// The text console on the controlling terminal. The window is the whole
// terminal; the console keeps track of the cursor itself, so everything it
// writes lands where it would on a screen it owned.
#include "platform/console.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/escapes.h"
#include "platform/key_decoder.h"
#include "platform/line_editor.h"
#include "platform/number_reader.h"
#include "platform/runtime_error.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"

namespace {

constexpr char LINE_END[] = "\r\n";
constexpr char BREAK_ECHO[] = "^C\r\n";
constexpr char NO_TERMINAL_MESSAGE[] = "crlocus: no controlling terminal (/dev/tty)\n";
constexpr int EXIT_NO_TERMINAL = 2;

int cursor_row = 0;
int cursor_column = 0;

KeyDecoder decoder;
LineEditor editor;
std::string typed;      // keys as typed, late replies taken out
std::vector<int> keys;  // decoded, not yet handed to the editor
std::vector<EchoOp> echo;

int read_position = 0;
int line_end = 0;  // the typed line with its CR LF
int pending_io_error = 0;

// Output collected for one write to the terminal.
std::string out;

// Ctrl-Break while the dialogue runs ends the run; closing the console
// empties the input and writes the "^C" line.
void honour_break() {
    if (break_pending()) halt(EXIT_BREAK);
}

void flush_output() {
    terminal_write(out);
    out.clear();
    honour_break();
}

void clamp_cursor(const TerminalSize& size) {
    cursor_row = std::min(cursor_row, size.rows - 1);
    cursor_column = std::min(cursor_column, size.columns - 1);
}

void new_line(const TerminalSize& size) {
    out += LINE_END;
    cursor_column = 0;
    // On the bottom line the line feed scrolls the window up.
    if (cursor_row < size.rows - 1) ++cursor_row;
}

// The console counts rows and columns from 0.
void append_cursor_move(int row, int column) {
    out += cursor_to(row + 1, column + 1);
}

// Latin-1 out as UTF-8; at the right edge the cursor goes on at the start of
// the next line.
void put_character(std::uint8_t c, const TerminalSize& size) {
    clamp_cursor(size);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    if (++cursor_column == size.columns) new_line(size);
}

// Cursor back, a blank, cursor back; from the start of a line back over the
// end of the line above, where the text wrapped.
void erase_character(const TerminalSize& size) {
    clamp_cursor(size);
    if (cursor_column > 0) {
        out += "\b \b";
        --cursor_column;
    } else if (cursor_row > 0) {
        --cursor_row;
        cursor_column = size.columns - 1;
        append_cursor_move(cursor_row, cursor_column);
        out += ' ';
        append_cursor_move(cursor_row, cursor_column);
    }
}

void show_echo() {
    const TerminalSize size = terminal_size();
    for (const EchoOp& op : echo) {
        switch (op.kind) {
            case EchoOp::CHARACTER:
                put_character(op.character, size);
                break;
            case EchoOp::ERASE:
                erase_character(size);
                break;
            case EchoOp::NEW_LINE:
                clamp_cursor(size);
                new_line(size);
                break;
        }
    }
    echo.clear();
    flush_output();
}

// The next key, Ctrl-Break tested first. A byte that may begin an escape
// sequence or a late reply from the terminal waits a moment for the rest.
int next_key() {
    for (;;) {
        honour_break();
        if (!keys.empty()) {
            const int key = keys.front();
            keys.erase(keys.begin());
            return key;
        }
        if (!typed.empty()) {
            decoder.feed(static_cast<std::uint8_t>(typed.front()), keys);
            typed.erase(0, 1);
            continue;
        }
        const int timeout_ms = late_reply_held()   ? REPLY_GAP_MS
                               : decoder.holding() ? ESCAPE_TIMEOUT_MS
                                                   : -1;
        const int byte = terminal_read_byte(timeout_ms);
        if (byte == -2) continue;
        if (byte == -1) {
            if (late_reply_held()) {
                release_late_reply(typed);
            } else {
                decoder.timed_out(keys);
            }
            continue;
        }
        filter_late_replies(static_cast<unsigned char>(byte), typed);
    }
}

void read_line() {
    editor.begin_line();
    bool complete = false;
    while (!complete) {
        complete = editor.key(next_key(), echo);
        show_echo();
    }
    line_end = editor.length();
    read_position = 0;
}

// The number reader's view of the typed text: a further line is typed when
// a read has used up the text so far.
class TypedText final : public CharSource {
  public:
    int peek() override {
        if (read_position >= line_end) read_line();
        return editor.buffer()[read_position];
    }
    void take() override { ++read_position; }
};

TypedText typed_text;

bool close_console() {
    const bool broke = break_pending();
    if (broke) {
        clear_break();
        terminal_discard_input();
        terminal_write(BREAK_ECHO);
    }
    terminal_restore();
    return broke;
}

}  // namespace

void console_open() {
    if (!terminal_open()) {
        if (write(STDERR_FILENO, NO_TERMINAL_MESSAGE, sizeof NO_TERMINAL_MESSAGE - 1) < 0) {
            // Nowhere left to say it.
        }
        halt(EXIT_NO_TERMINAL);
    }
    set_close_console_hook(close_console);
    probe_terminal();
}

void clear_screen() {
    out += RESET_COLOUR;
    out += CLEAR_SCREEN;
    cursor_row = 0;
    cursor_column = 0;
    flush_output();
}

void write_text(std::string_view text) {
    const TerminalSize size = terminal_size();
    for (const char c : text) {
        const auto code = static_cast<std::uint8_t>(c);
        if (code == '\r') {
            out += '\r';
            cursor_column = 0;
        } else if (code == '\n') {
            clamp_cursor(size);
            new_line(size);
        } else if (code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0)) {
            // Control codes would steer the terminal, not show.
            put_character(code, size);
        }
    }
    flush_output();
}

__attribute__((noinline)) void check_io() {
    if (pending_io_error != 0) {
        run_error_at(pending_io_error,
                     reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
    }
}

Extended read_number() {
    return read_number(typed_text, pending_io_error);
}

void end_line() {
    if (pending_io_error != 0) return;
    for (;;) {
        const int c = typed_text.peek();
        typed_text.take();
        if (c == '\r') break;
    }
    if (read_position < line_end && editor.buffer()[read_position] == '\n') typed_text.take();
}

void wait_for_keystroke() {
    for (;;) {
        const WaitHook hook = wait_hook();
        if (hook.pump && hook.pump()) return;
        if (break_pending() || !keys.empty() || !typed.empty() || terminal_key_waiting()) return;
        terminal_wait();
    }
}

void console_screen_cleared() {
    cursor_row = 0;
    cursor_column = 0;
}

// The text console on the controlling terminal. The window is the whole
// terminal; the text screen keeps track of the cursor, so everything the
// console writes lands where it would on a screen it owned.
#include "platform/console.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/key_decoder.h"
#include "platform/key_wait.h"
#include "platform/line_editor.h"
#include "platform/number_reader.h"
#include "platform/runtime_error.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"
#include "platform/text_screen.h"
#include "platform/typed_input.h"
#include "platform/write_all.h"

namespace {

constexpr char BREAK_ECHO[] = "^C\r\n";
constexpr int EXIT_NO_TERMINAL = 2;

KeyDecoder decoder;
LineEditor editor;
// Decoded, not yet handed to the editor. A byte completes at most two keys
// and Enter is always the last of them, so nothing is left here once a line
// is complete: every key typed after Enter is still typed input.
std::vector<int> keys;
std::vector<EchoOp> echo;

int read_position = 0;
int line_end = 0;  // the typed line with its CR LF
int pending_io_error = 0;

// The dialogue as the screen shows it since it was cleared, to draw it again
// after the shell had the screen: the lines ended so far (the latest as many
// as the screen has rows) and the text written ahead of the line being typed.
std::vector<std::string> dialogue_lines;
std::string line_start;

void put_text(std::string_view text) {
    for (const char c : text) {
        const auto code = static_cast<std::uint8_t>(c);
        if (code == '\r') {
            screen_carriage_return();
        } else if (code == '\n') {
            screen_new_line();
        } else if (code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0)) {
            // Control codes would steer the terminal, not show.
            screen_put(code);
        }
    }
}

void end_dialogue_line(std::string_view tail) {
    line_start += tail;
    dialogue_lines.push_back(std::move(line_start));
    line_start.clear();
    const auto kept = static_cast<std::size_t>(terminal_size().rows);
    if (dialogue_lines.size() > kept)
        dialogue_lines.erase(dialogue_lines.begin(),
                             dialogue_lines.end() - static_cast<std::ptrdiff_t>(kept));
}

// Ctrl-Break while the dialogue runs ends the run; closing the console
// empties the input and writes the "^C" line.
void honour_break() {
    if (break_pending()) halt(EXIT_BREAK);
}

void flush_output() {
    screen_flush();
    honour_break();
}

void show_echo() {
    for (const EchoOp& op : echo) {
        switch (op.kind) {
            case EchoOp::CHARACTER:
                screen_put(op.character);
                break;
            case EchoOp::ERASE:
                screen_erase_back();
                break;
            case EchoOp::NEW_LINE:
                screen_new_line();
                break;
        }
    }
    echo.clear();
    flush_output();
}

// Back from a stop: the shell wrote on the screen, so the dialogue is drawn
// again on a cleared one, the line being typed as far as it goes.
void redraw_dialogue() {
    clear_text_screen();
    for (const std::string& line : dialogue_lines) {
        put_text(line);
        screen_new_line();
    }
    put_text(line_start);
    for (int i = 0; i < editor.length(); ++i) screen_put(editor.buffer()[i]);
    flush_output();
}

// The next key, Ctrl-Break tested first. The bytes of an escape sequence
// come without a gap between them. Between the bytes, the dialogue lets the
// probe do its work.
int next_key() {
    for (;;) {
        honour_break();
        if (take_continued()) redraw_dialogue();
        if (!keys.empty()) {
            const int key = keys.front();
            keys.erase(keys.begin());
            return key;
        }
        const int byte = next_typed_byte(decoder.holding());
        // After a wait, when the output is out and no typed byte is in hand.
        if (!typed_byte_queued()) attend_probe();
        if (byte == INPUT_GAP) {
            decoder.timed_out(keys);
        } else if (byte >= 0) {
            decoder.feed(static_cast<std::uint8_t>(byte), keys);
        }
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
    end_dialogue_line(std::string_view(reinterpret_cast<const char*>(editor.buffer()),
                                       static_cast<std::size_t>(line_end - 2)));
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
        discard_typed_input();
        // With the break still set: a terminal that takes no more output
        // does not keep the run from ending.
        terminal_write(BREAK_ECHO);
        clear_break();
    } else {
        // An answer still owed, to the first questions or to those asked
        // again, must not reach the shell.
        await_answers();
    }
    give_back_typed_input();
    terminal_restore();
    return broke;
}

}  // namespace

void console_open() {
    if (const std::string failed = terminal_open(); !failed.empty()) {
        const std::string message = "crlocus: " + failed + "\n";
        // A failure here has nowhere left to be told.
        write_all(STDERR_FILENO, message.data(), message.size());
        halt(EXIT_NO_TERMINAL);
    }
    set_close_console_hook(close_console);
    decoder = KeyDecoder(environment().charset);
    // The queries go out ahead of the prompt; the replies are taken while
    // the user types.
    probe_terminal(environment());
}

void clear_screen() {
    clear_text_screen();
    dialogue_lines.clear();
    line_start.clear();
    honour_break();
}

void write_text(std::string_view text) {
    put_text(text);
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
        end_dialogue_line(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    line_start += text;
    flush_output();
}

__attribute__((noinline)) void check_io() {
    if (pending_io_error != 0) run_error_at(pending_io_error, CALLER_PLACE);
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
    wait_for_typed_key();
}

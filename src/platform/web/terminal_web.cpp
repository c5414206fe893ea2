// The terminal in a web page: the page's terminal (PageTerminal in
// web/page.js, over xterm.js) is the controlling terminal. It keeps the
// typed bytes, plays the terminal driver's part for the quit key (Ctrl-\,
// which empties the input and sets the break) and shows what is written. Waits
// give the browser its turn: the program is suspended there (Asyncify)
// until a byte, a break, a resize or the time comes, so that nothing blocks
// the page.
#include <emscripten.h>

#include "platform/terminal.h"

// The page's terminal lives in Module.terminal.
EM_JS(int, web_terminal_present, (), { return Module.terminal ? 1 : 0; });

EM_JS(void, web_terminal_write, (const char* bytes, int size),
      { Module.terminal.write(HEAPU8.slice(bytes, bytes + size)); });

EM_JS(int, web_terminal_take_byte, (), { return Module.terminal.takeByte(); });
EM_JS(int, web_terminal_byte_waiting, (), { return Module.terminal.byteWaiting() ? 1 : 0; });
EM_JS(void, web_terminal_discard_input, (), { Module.terminal.discardInput(); });
EM_JS(int, web_terminal_break_pending, (), { return Module.terminal.breakPending() ? 1 : 0; });
EM_JS(void, web_terminal_clear_break, (), { Module.terminal.clearBreak(); });
EM_JS(int, web_terminal_take_resize, (), { return Module.terminal.takeResize() ? 1 : 0; });
EM_JS(int, web_terminal_columns, (), { return Module.terminal.columns(); });
EM_JS(int, web_terminal_rows, (), { return Module.terminal.rows(); });

// Resolves when a byte waits, the break is set, the terminal was resized or
// timeout_ms passed (a negative timeout waits for ever). The run goes on
// from the page's event there, and its end unwinds it with Emscripten's
// ExitStatus: that is the end the page was told of (onExit), not an error
// of the page's.
EM_JS(void, web_terminal_wait, (int timeout_ms), {
    return Asyncify.handleSleep(function(wake_up) {
        Module.terminal.wait(timeout_ms).then(function() {
            try {
                wake_up();
            } catch (error) {
                if (!(error instanceof ExitStatus)) throw error;
            }
        });
    });
});

std::string terminal_open() {
    return web_terminal_present() != 0 ? std::string() : std::string("no terminal in the page");
}

// The page's terminal has no modes to give back and no handlers to remove.
void terminal_restore() {}

void terminal_write(std::string_view bytes) {
    if (!bytes.empty()) web_terminal_write(bytes.data(), static_cast<int>(bytes.size()));
}

int terminal_read_byte(Clock::time_point until) {
    for (;;) {
        if (web_terminal_break_pending()) return -2;
        const int byte = web_terminal_take_byte();
        if (byte >= 0) return byte;
        const int wait_ms = poll_timeout(until);
        if (wait_ms == 0) return -1;
        // A resize wakes the wait too: it goes on for the time left.
        web_terminal_wait(wait_ms);
    }
}

bool terminal_key_waiting() {
    return web_terminal_byte_waiting() != 0;
}

void terminal_discard_input() {
    web_terminal_discard_input();
}

// Nothing reads the page's terminal after the run: bytes handed back would
// reach no one, as on a system that lets no process push input back.
void terminal_give_back(std::string_view) {}

bool terminal_can_give_back() {
    return false;
}

// A page is never stopped and its terminal outlives no run: no mode needs
// turning off behind the program's back.
void terminal_set_release(std::string_view) {}

// The page's terminal tells no pixel size; the picture has a canvas of its
// own.
TerminalSize terminal_size() {
    TerminalSize size;
    const int columns = web_terminal_columns();
    const int rows = web_terminal_rows();
    if (columns > 0 && rows > 0) {
        size.columns = columns;
        size.rows = rows;
    }
    return size;
}

bool break_pending() {
    return web_terminal_break_pending() != 0;
}

void clear_break() {
    web_terminal_clear_break();
}

bool take_resize() {
    return web_terminal_take_resize() != 0;
}

// A page is never stopped and continued.
bool take_continued() {
    return false;
}

// A display's descriptor has no place in a page: only the terminal is
// watched.
void terminal_wait(int, Clock::time_point until) {
    if (break_pending() || terminal_key_waiting()) return;
    web_terminal_wait(poll_timeout(until));
}

// The run is the page terminal's only program.
bool terminal_in_foreground() {
    return true;
}

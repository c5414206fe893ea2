// The controlling terminal (/dev/tty): raw mode, signals, bytes in and out.
// This module is the only reader and writer of the terminal.
#pragma once

#include <string_view>

// Opens /dev/tty, saves its settings and switches to raw input (no echo, no
// canonical mode, no CR/NL translation, no flow control; Ctrl-C and Ctrl-Z
// are plain bytes; Ctrl-\ stays the quit key). Installs the break and resize
// handlers. Writes nothing. False when there is no controlling terminal.
bool terminal_open();

// Puts back the saved settings (input not flushed) and the signal handlers.
void terminal_restore();

// Writes all of the bytes, in one write where the terminal takes them.
void terminal_write(std::string_view bytes);

// The next input byte: bytes kept by terminal_keep_typed first, then the
// terminal's own. -1 when timeout_ms passed (a negative timeout waits for
// ever), -2 when the break flag is set.
int terminal_read_byte(int timeout_ms);

// True when an input byte is waiting; it is not taken.
bool terminal_key_waiting();

// Empties the terminal's input and the bytes kept: Ctrl-Break empties the
// keyboard buffer.
void terminal_discard_input();

// Bytes that arrived while something else was read (keys typed ahead of a
// probe's reply), handed back in order as typed input.
void terminal_keep_typed(std::string_view bytes);

struct TerminalSize {
    int columns = 80;
    int rows = 25;
    int pixel_width = 0;  // 0 when the terminal does not tell
    int pixel_height = 0;
};
TerminalSize terminal_size();

// Ctrl-Break: Ctrl-\ (SIGQUIT, which also makes the terminal driver empty its
// input) and SIGINT, SIGTERM, SIGHUP from outside. The handlers only set the
// flag and wake a wait.
bool break_pending();
void clear_break();

// Set by SIGWINCH; true once per resize.
bool take_resize();

// What the final wait blocks on besides the terminal: a display's event
// connection. pump handles the display's events (repaint, resize) and tells
// whether a key was pressed in it or it was closed.
struct WaitHook {
    int fd = -1;
    bool (*pump)() = nullptr;
};
void set_wait_hook(WaitHook hook);
WaitHook wait_hook();

// Blocks until a byte waits on the terminal, the break flag is set, a resize
// happened, or the hook's descriptor is readable. Takes nothing.
void terminal_wait();

// True when this process is in the terminal's foreground process group.
bool terminal_in_foreground();

// The controlling terminal (/dev/tty): raw mode, signals, bytes in and out.
// This module is the only reader and writer of the terminal; typed_input is
// the only caller of its reads.
#pragma once

#include <string>
#include <string_view>

#include "platform/deadline.h"

// Opens /dev/tty, saves its settings and switches to raw input (no echo, no
// canonical mode, no CR/NL translation, no flow control; Ctrl-C and Ctrl-Z
// are plain bytes; Ctrl-\ stays the quit key). Installs the break, resize
// and job control handlers, and has a crash put the saved settings back.
// Writes nothing. Empty when the terminal is open; else what failed, as
// the run's last words ("no controlling terminal (/dev/tty)", "cannot open
// /dev/tty: Too many open files").
std::string terminal_open();

// Puts back the saved settings (input not flushed) and the signal handlers,
// and turns off the modes kept (below).
void terminal_restore();

// What turns off the modes a display turned on in the terminal (mouse
// reports), which the shell must not be left with: written whenever the
// terminal is given back (a stop, a crash, the end of the run). The display
// turns them on again after a continue. Empty for none; at most 64 bytes.
void terminal_set_release(std::string_view off);

// Writes the bytes: they are held until the program next waits for input or
// for time, or gives the terminal back, and then all that is held goes in
// one write where the terminal takes it. While the terminal takes no more,
// a break ends the write: the rest is dropped.
void terminal_write(std::string_view bytes);

// The next input byte. -1 when the time until passed (NEVER waits for
// ever), -2 when the wait was cut short: the break flag is set, or the
// process was stopped and continued (once per continue).
int terminal_read_byte(Clock::time_point until);

// True when an input byte is waiting; it is not taken.
bool terminal_key_waiting();

// Empties the terminal's input.
void terminal_discard_input();

// Puts bytes that were read back into the terminal's input, ahead of what it
// still holds, where the system lets a process do so (found out once, when
// the terminal is opened). Still in raw mode, so that nothing is echoed.
void terminal_give_back(std::string_view bytes);
bool terminal_can_give_back();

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

// Job control. A stop from outside (SIGTSTP) puts the saved settings back
// before the process stops; on SIGCONT, also after a SIGSTOP that cannot be
// caught, raw input is taken back. True once after the process was
// continued: what the screen showed may be gone.
bool take_continued();

// Blocks until a byte waits on the terminal, the break flag is set, a resize
// or a continue happened, other_fd (when not -1) is readable, or the time
// until passed. Takes nothing.
void terminal_wait(int other_fd, Clock::time_point until = NEVER);

// True when this process is in the terminal's foreground process group.
bool terminal_in_foreground();

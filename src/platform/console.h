// The text console: window, cursor, echo, line input and numbers.
#pragma once

#include <string_view>

#include "platform/extended.h"

// Start-up: the controlling terminal in raw mode, the probe, the hooks for
// the end of the run. Without a controlling terminal the run ends with exit
// code 2 and one line on standard error.
void console_open();

void clear_screen();
void write_text(std::string_view text);

// The status check: a pending input/output error ends the run with that
// run-time error.
void check_io();

// The next number of the typed text, further lines taken as needed.
Extended read_number();

// Discards the rest of the typed line through its line end.
void end_line();

// Blocks until a keystroke waits (it is not taken), or Ctrl-Break.
void wait_for_keystroke();

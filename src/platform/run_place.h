// Where the program runs: what the environment says and what the terminal
// answered, gathered at start-up. Plain data.
#pragma once

#include "platform/environment.h"

struct TerminalCapabilities {
    bool kitty_graphics = false;
    bool sixel = false;
    // The text area in pixels as the terminal replied; 0 when it did not.
    int replied_pixel_width = 0;
    int replied_pixel_height = 0;
    // A cell in pixels as the terminal replied; 0 when it did not.
    int replied_cell_width = 0;
    int replied_cell_height = 0;
    bool tmux_passthrough = false;  // graphics must be wrapped for tmux
};

struct RunPlace {
    Environment environment;
    TerminalCapabilities terminal;
    // In the terminal's foreground process group: a process outside it has
    // no say on the terminal's screen (and without a terminal there is no
    // foreground to be in).
    bool foreground = false;
};

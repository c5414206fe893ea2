// Where the program runs: what the environment says and what the terminal
// answered, gathered at start-up. Plain data.
#pragma once

#include "platform/environment.h"

struct TerminalCapabilities {
    bool kitty_graphics = false;
    bool sixel = false;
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

// What the terminal can show beyond text, asked once at start-up.
#pragma once

struct TerminalCapabilities {
    bool kitty_graphics = false;
    bool sixel = false;
    int pixel_width = 0;  // text area in pixels, 0 when unknown
    int pixel_height = 0;
    bool tmux_passthrough = false;  // graphics must be wrapped for tmux
};

// Sends the queries and reads the replies with a short deadline, only when
// the process is in the terminal's foreground; keys typed meanwhile are kept
// as typed input. Called once after terminal_open, before the prompt.
void probe_terminal();

const TerminalCapabilities& terminal_capabilities();

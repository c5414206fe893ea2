// What the environment says about where the program runs, read once at
// start-up. The environment is untrusted input: a value that is unset,
// empty or unknown counts as not saying anything.
#pragma once

#include <string>

#include "platform/charset.h"

struct Environment {
    // CRLOCUS_DISPLAY: the name of the one display to use; empty (or
    // "auto") for the automatic choice.
    std::string forced_display = {};
    // DISPLAY or WAYLAND_DISPLAY names a display server.
    bool display_server = false;
    // TERM names a terminal that can place its cursor (it is set and not
    // "dumb"); nothing but plain text may be sent elsewhere.
    bool places_cursor = false;
    // TERM says the Linux console, which shows no pixels and prints an
    // unknown kind of sequence as text.
    bool linux_console = false;
    // TMUX is set: the terminal is a tmux pane.
    bool inside_tmux = false;
    // TMUX_PANE: tmux's id of that pane.
    std::string tmux_pane = {};
    // The terminal is a GNU screen window: STY is set, or TERM names screen
    // outside tmux (whose panes name it too). Screen answers the queries
    // itself, shows a graphics sequence as its status line and in the outer
    // window's title, and hands no pixels on.
    bool inside_screen = false;
    // COLORTERM is truecolor or 24bit: the terminal takes colours as red,
    // green and blue of 8 bits each.
    bool true_colour = false;
    // The terminal's character set: the codeset of the locale that LC_ALL,
    // LC_CTYPE or LANG names. A name with a codeset is taken at its word,
    // whether that locale is installed or not; one without is asked of the
    // C library, and where it is not installed that leaves the C locale,
    // which counts as a single-byte set.
    Charset charset = Charset::SINGLE_BYTE;
};

// The process's environment as it is now.
Environment read_environment();

// The process's environment as it was at the first call: the one value the
// program goes by.
const Environment& environment();

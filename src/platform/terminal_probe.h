// What the terminal can show beyond text, asked once at start-up.
#pragma once

#include <string>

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

// False where TERM says the terminal cannot place the cursor (unset or
// "dumb"): nothing but plain text may be sent there.
bool terminal_places_cursor();

// True when graphics sequences reach the terminal: everywhere the cursor can
// be placed, except inside tmux without its passthrough.
bool graphics_reach_terminal();

// A terminal writes each reply at once: a begun reply that pauses this long
// was typed keys after all.
inline constexpr int REPLY_GAP_MS = 100;

// Replies that come after the probe stopped waiting, taken out of the input
// as it is read: the terminal module hands every byte it reads from the
// terminal to filter_late_replies, which appends to typed the bytes that are
// keys. While late_reply_held(), a byte may be the start of a reply; when no
// further byte follows soon, release_late_reply hands the held bytes over as
// keys. A late reply still counts for the capabilities.
void filter_late_replies(unsigned char byte, std::string& typed);
bool late_reply_held();
void release_late_reply(std::string& typed);

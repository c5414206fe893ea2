// Every control sequence the program sends to the terminal outside the
// picture encoders, and the ones that wrap or ask about them: the screen
// and cursor, the start-up queries, and tmux's passthrough.
#pragma once

#include <string>
#include <string_view>

// Screen and cursor.
inline constexpr char CURSOR_HOME[] = "\x1b[H";
// Clearing leaves the cursor where it was, so it goes home first.
inline constexpr char CLEAR_SCREEN[] = "\x1b[H\x1b[2J";
inline constexpr char HIDE_CURSOR[] = "\x1b[?25l";
inline constexpr char SHOW_CURSOR[] = "\x1b[?25h";
inline constexpr char RESET_COLOUR[] = "\x1b[0m";
// From the cursor to the end of its line.
inline constexpr char ERASE_LINE[] = "\x1b[K";

// Rows and columns count from 1, as the terminal counts them.
inline std::string cursor_to(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Focus reports: asked for, the terminal sends one when it gains or loses
// the focus.
inline constexpr char FOCUS_REPORTS_ON[] = "\x1b[?1004h";
inline constexpr char FOCUS_REPORTS_OFF[] = "\x1b[?1004l";
inline constexpr char FOCUS_GAINED[] = "\x1b[I";
inline constexpr char FOCUS_LOST[] = "\x1b[O";

// Mouse reports: asked for, the terminal reports every move of the pointer
// and every click, in the SGR form, CSI < button ; column ; row M (m for a
// release). A terminal without that form sends the older CSI M and three
// bytes instead.
inline constexpr char MOUSE_REPORTS_ON[] = "\x1b[?1003h\x1b[?1006h";
inline constexpr char MOUSE_REPORTS_OFF[] = "\x1b[?1006l\x1b[?1003l";

// The start-up queries. Only a terminal that speaks the kitty graphics
// protocol answers the first: it asks whether a one-pixel RGB image could be
// shown, sending it in the query, under an id that tells its reply apart.
inline constexpr int KITTY_QUERY_ID = 31;
inline std::string kitty_graphics_query() {
    return "\x1b_Gi=" + std::to_string(KITTY_QUERY_ID) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
}
// The text area's size in pixels: CSI 4 ; height ; width t.
inline constexpr char TEXT_AREA_PIXELS_QUERY[] = "\x1b[14t";
// A cell's size in pixels: CSI 6 ; height ; width t.
inline constexpr char CELL_PIXELS_QUERY[] = "\x1b[16t";
// Device attributes: every terminal answers, and replies come in the order
// of the queries, so its reply comes last.
inline constexpr char DEVICE_ATTRIBUTES_QUERY[] = "\x1b[c";

// The sequence wrapped for tmux to hand on to the terminal it runs in:
// a DCS "tmux;" with every ESC inside doubled.
inline std::string tmux_passthrough(std::string_view sequence) {
    std::string out = "\x1bPtmux;";
    for (const char c : sequence) {
        if (c == '\x1b') out += '\x1b';
        out += c;
    }
    out += "\x1b\\";
    return out;
}

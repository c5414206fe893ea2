// The control sequences the console and the terminal displays steer the
// terminal's screen with.
#pragma once

#include <string>

inline constexpr char CURSOR_HOME[] = "\x1b[H";
// Clearing leaves the cursor where it was, so it goes home first.
inline constexpr char CLEAR_SCREEN[] = "\x1b[H\x1b[2J";
inline constexpr char HIDE_CURSOR[] = "\x1b[?25l";
inline constexpr char SHOW_CURSOR[] = "\x1b[?25h";
inline constexpr char RESET_COLOUR[] = "\x1b[0m";

// Rows and columns count from 1, as the terminal counts them.
inline std::string cursor_to(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// The whole program on a test terminal: the options it starts with, and
// its picture as the screen shows it.
#pragma once

#include <cstdint>
#include <string>

#include "support/pty_session.h"

// "none" is no display at all: the run ends in init_plot_frame with exit
// code 1. "text" draws with text cells and reaches the final wait.
inline PtyOptions program_options(const std::string& display = "none") {
    PtyOptions options;
    options.set("CRLOCUS_DISPLAY=" + display);
    return options;
}

// A braille cell with a dot in it, U+2801 to U+28FF: the text picture.
inline bool shows_braille(const PtySession& s) {
    for (int row = 0; row < s.rows(); ++row)
        for (int col = 0; col < s.cols(); ++col)
            if (const std::uint32_t c = s.cell_char(row, col); c > 0x2800 && c <= 0x28FF)
                return true;
    return false;
}

// The text picture on the screen within wait_ms, and all of it written.
inline bool picture_shown(PtySession& s, int wait_ms = 10000) {
    if (!s.wait_for([&] { return shows_braille(s); }, wait_ms)) return false;
    s.settle(200, wait_ms);
    return true;
}

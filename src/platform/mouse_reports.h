// Telling a terminal's mouse report from keys. Pure: bytes in, the cell out.
#pragma once

#include <string_view>

// The cell the pointer is over, counted from 1 as the terminal counts it.
struct MouseReport {
    int column = 0;
    int row = 0;
};

enum class MouseMatch {
    PARTIAL,   // what came so far may go on as a report
    COMPLETE,  // a whole report, and the cell it names
    NONE,      // no report
};

// Whether the bytes, from their first, are a mouse report: CSI < b ; x ; y M
// or m, or CSI M and three bytes. The report's cell is set when COMPLETE.
MouseMatch match_mouse_report(std::string_view bytes, MouseReport& report);

// A terminal cell's size in pixels, chosen from what the terminal says of it.
// Pure: values in, the choice out.
#pragma once

#include <algorithm>

#include "platform/run_place.h"
#include "platform/terminal.h"

struct CellSize {
    int width = 0;
    int height = 0;
    bool told = false;  // the terminal said it; else assumed
};

// Cells this size are assumed when the terminal does not tell its pixels.
inline constexpr int ASSUMED_CELL_WIDTH = 9;
inline constexpr int ASSUMED_CELL_HEIGHT = 18;

// The best that the terminal says: the cell's own size where it answered
// that question; else its text area in pixels as it answered, divided by the
// cells; else the pty's pixels, likewise (a terminal may count its margins
// in those); else cells of 9x18.
inline CellSize choose_cell_size(const TerminalSize& size, const TerminalCapabilities& replied) {
    if (replied.replied_cell_width > 0 && replied.replied_cell_height > 0)
        return {replied.replied_cell_width, replied.replied_cell_height, true};
    const int columns = std::max(size.columns, 1);
    const int rows = std::max(size.rows, 1);
    for (const auto& [width, height] :
         {std::pair{replied.replied_pixel_width, replied.replied_pixel_height},
          std::pair{size.pixel_width, size.pixel_height}}) {
        if (width / columns >= 1 && height / rows >= 1)
            return {width / columns, height / rows, true};
    }
    return {ASSUMED_CELL_WIDTH, ASSUMED_CELL_HEIGHT, false};
}

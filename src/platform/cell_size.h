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
// that question, less where its text area as it answered, divided by the
// cells, gives less (xterm.js tells its cell rounded to whole pixels, up as
// well as down, and its text area exact; a terminal that counts its margins
// in its text area gives more); else that text area divided by the cells;
// else the pty's pixels, likewise (a terminal may count its margins in
// those); else cells of 9x18.
inline CellSize choose_cell_size(const TerminalSize& size, const TerminalCapabilities& replied) {
    const int columns = std::max(size.columns, 1);
    const int rows = std::max(size.rows, 1);
    const bool area_replied =
        replied.replied_pixel_width / columns >= 1 && replied.replied_pixel_height / rows >= 1;
    if (replied.replied_cell_width > 0 && replied.replied_cell_height > 0) {
        if (!area_replied) return {replied.replied_cell_width, replied.replied_cell_height, true};
        return {std::min(replied.replied_cell_width, replied.replied_pixel_width / columns),
                std::min(replied.replied_cell_height, replied.replied_pixel_height / rows), true};
    }
    if (area_replied)
        return {replied.replied_pixel_width / columns, replied.replied_pixel_height / rows, true};
    if (size.pixel_width / columns >= 1 && size.pixel_height / rows >= 1)
        return {size.pixel_width / columns, size.pixel_height / rows, true};
    return {ASSUMED_CELL_WIDTH, ASSUMED_CELL_HEIGHT, false};
}

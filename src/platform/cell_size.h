// A terminal cell's size in pixels, chosen from what the terminal says of
// it: the rules, pure (values in, the choice out), and what the terminal
// said so far, kept here alone.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/terminal.h"

struct CellSize {
    int width = 0;
    int height = 0;
    bool told = false;  // the terminal said it; else assumed
};

// What the terminal answered of its pixels; 0 where it did not.
struct PixelsTold {
    int area_width = 0;  // the text area
    int area_height = 0;
    int cell_width = 0;
    int cell_height = 0;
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
inline CellSize choose_cell_size(const TerminalSize& size, const PixelsTold& told) {
    const int columns = std::max(size.columns, 1);
    const int rows = std::max(size.rows, 1);
    const bool area_told = told.area_width / columns >= 1 && told.area_height / rows >= 1;
    if (told.cell_width > 0 && told.cell_height > 0) {
        if (!area_told) return {told.cell_width, told.cell_height, true};
        return {std::min(told.cell_width, told.area_width / columns),
                std::min(told.cell_height, told.area_height / rows), true};
    }
    if (area_told) return {told.area_width / columns, told.area_height / rows, true};
    if (size.pixel_width / columns >= 1 && size.pixel_height / rows >= 1)
        return {size.pixel_width / columns, size.pixel_height / rows, true};
    return {ASSUMED_CELL_WIDTH, ASSUMED_CELL_HEIGHT, false};
}

// The text area's pixels that a terminal told for columns x rows cells,
// taken for the cells it has now: each cell keeps its size. In 64 bits,
// and no more than a pty can tell.
inline TerminalSize scaled_text_area(TerminalSize now, int told_width, int told_height,
                                     int told_columns, int told_rows) {
    if (told_columns <= 0 || told_rows <= 0) return now;
    auto scaled = [](int pixels, int cells, int told_cells) {
        const std::int64_t n = std::int64_t{pixels} * std::max(cells, 0) / told_cells;
        return static_cast<int>(std::min<std::int64_t>(n, 65535));
    };
    now.pixel_width = scaled(told_width, now.columns, told_columns);
    now.pixel_height = scaled(told_height, now.rows, told_rows);
    return now;
}

// The terminal told its text area's pixels, for the cells it has now. When
// a picture is shown (shown), true once from take_text_area_news where that
// differs from what was taken for the size meanwhile.
void take_text_area_pixels(int width, int height, bool shown);
// The terminal told a cell's pixels.
void take_cell_pixels(int width, int height);

// Whether the terminal told its text area's pixels: only then is it worth
// asking again after a resize.
bool text_area_told();
bool take_text_area_news();

// The terminal's size as it is now; its size in pixels from the terminal's
// answer where the pty does not tell it, the cells as they are now of the
// size the answer gave them until the terminal answers again.
TerminalSize text_area_size();

// A cell's size in pixels, from the best the terminal said, for the
// terminal's size now (terminal_size(), read once by the caller).
CellSize cell_size(const TerminalSize& now);

#include "platform/cell_size.h"

namespace {

struct Told {
    int area_width = 0;  // 0 until the terminal told it
    int area_height = 0;
    int area_columns = 0;  // the cells it had then
    int area_rows = 0;
    int cell_width = 0;
    int cell_height = 0;
    bool news = false;
};

Told told;

// A resize seldom changes the font: until the terminal says otherwise, each
// cell keeps the size it had.
TerminalSize text_area_of(const TerminalSize& now) {
    if (now.pixel_width != 0 && now.pixel_height != 0) return now;
    return scaled_text_area(now, told.area_width, told.area_height, told.area_columns,
                            told.area_rows);
}

}  // namespace

void take_text_area_pixels(int width, int height, bool shown) {
    const TerminalSize cells = terminal_size();
    const TerminalSize taken = text_area_of(cells);
    told.news = shown && (width != taken.pixel_width || height != taken.pixel_height);
    told.area_width = width;
    told.area_height = height;
    told.area_columns = cells.columns;
    told.area_rows = cells.rows;
}

void take_cell_pixels(int width, int height) {
    told.cell_width = width;
    told.cell_height = height;
}

bool text_area_told() {
    return told.area_columns > 0;
}

bool take_text_area_news() {
    const bool news = told.news;
    told.news = false;
    return news;
}

TerminalSize text_area_size() {
    return text_area_of(terminal_size());
}

// The text area's answer counts as it stands for the cells now.
CellSize cell_size(const TerminalSize& now) {
    PixelsTold said{.cell_width = told.cell_width, .cell_height = told.cell_height};
    if (now.pixel_width == 0 || now.pixel_height == 0) {
        const TerminalSize area = text_area_of(now);
        said.area_width = area.pixel_width;
        said.area_height = area.pixel_height;
    } else {
        said.area_width = told.area_width;
        said.area_height = told.area_height;
    }
    return choose_cell_size(now, said);
}

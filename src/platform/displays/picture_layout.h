// Where the pixel terminals' picture goes: the cells it covers, and the
// whole step it is shrunk by where the terminal's pixel area is smaller than
// the screen, so that every lit pixel stays visible and nothing is stretched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/cell_size.h"
#include "platform/displays/framebuffer.h"

// The smallest whole step that makes width x height fit into the available
// pixels; 1 when it fits as it is or when nothing is known about the area.
inline int scale_step(int width, int height, int available_width, int available_height) {
    auto step_for = [](int size, int available) {
        return available > 0 && size > available ? 1 + (size - 1) / available : 1;
    };
    return std::max(step_for(width, available_width), step_for(height, available_height));
}

// Each target pixel covers a step x step block and takes the strongest colour
// found in it, so a block with one lit pixel is lit.
inline MappedFramebuffer scale_down(const Framebuffer& fb, int step) {
    MappedFramebuffer picture = map_blank_framebuffer();
    if (!picture) throw std::bad_alloc();
    picture->width = 1 + (fb.width - 1) / step;
    picture->height = 1 + (fb.height - 1) / step;
    fb.for_each_lit([&](int x, int y, std::uint8_t colour) {
        if (colour_rank(colour) > colour_rank(picture->at(x / step, y / step)))
            picture->set(x / step, y / step, colour);
    });
    return picture;
}

// The framebuffer as a display draws it: the framebuffer itself where it
// fits, a copy shrunk by the step where it does not.
class ScaledPicture {
  public:
    ScaledPicture(const Framebuffer& fb, int step)
        : copy_(step > 1 ? scale_down(fb, step) : nullptr), picture_(copy_ ? *copy_ : fb) {}
    const Framebuffer& operator*() const { return picture_; }

  private:
    MappedFramebuffer copy_;
    const Framebuffer& picture_;
};

struct PictureLayout {
    int step = 1;
    int cell_width = 0;
    int cell_height = 0;
    int columns = 0;  // cells the picture covers from the top left
    int rows = 0;
};

// The picture fills at most the text area less its bottom row, which stays
// for the cursor (and whatever is written there) under the picture, so that
// the terminal never scrolls the picture. What the terminal says of its size
// counts only as far as a picture of width x height can use it: a cell is at
// most the picture's size, so the image padded to whole cells stays within
// twice the picture whatever the terminal reports.
inline PictureLayout lay_out(int width, int height, const TerminalSize& size, CellSize cell) {
    PictureLayout layout;
    const int columns = std::max(size.columns, 1);
    const int rows = std::max(size.rows, 2);
    layout.cell_width = std::clamp(cell.width, 1, width);
    layout.cell_height = std::clamp(cell.height, 1, height);
    auto available = [](int cells, int cell_size, int size) {
        return int(std::min(std::int64_t{cells} * cell_size, std::int64_t{size}));
    };
    layout.step = scale_step(width, height, available(columns, layout.cell_width, width),
                             available(rows - 1, layout.cell_height, height));
    const int picture_width = 1 + (width - 1) / layout.step;
    const int picture_height = 1 + (height - 1) / layout.step;
    layout.columns = 1 + (picture_width - 1) / layout.cell_width;
    layout.rows = 1 + (picture_height - 1) / layout.cell_height;
    return layout;
}

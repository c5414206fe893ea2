// Shrinking the framebuffer by whole steps for terminals whose pixel area is
// smaller than the screen: every lit pixel stays visible, nothing is stretched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/displays/display.h"

struct ScaledPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // palette indices, row after row

    std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// The smallest whole step that makes width x height fit into the available
// pixels; 1 when it fits as it is or when nothing is known about the area.
inline int scale_step(int width, int height, int available_width, int available_height) {
    int step = 1;
    if (available_width > 0) step = std::max(step, (width + available_width - 1) / available_width);
    if (available_height > 0)
        step = std::max(step, (height + available_height - 1) / available_height);
    return step;
}

// Each target pixel covers a step x step block and takes the strongest colour
// found in it, so a block with one lit pixel is lit.
inline ScaledPicture scale_down(const Framebuffer& fb, int step) {
    ScaledPicture picture;
    picture.width = (fb.width + step - 1) / step;
    picture.height = (fb.height + step - 1) / step;
    picture.pixels.assign(std::size_t(picture.width) * picture.height, 0);
    for (int y = 0; y < fb.height; ++y) {
        for (int x = 0; x < fb.width; ++x) {
            std::uint8_t colour = fb.pixels[y][x];
            std::uint8_t& target = picture.pixels[std::size_t(y / step) * picture.width + x / step];
            if (colour_rank(colour) > colour_rank(target)) target = colour;
        }
    }
    return picture;
}

// Where a picture goes in a terminal's text area.
struct TextArea {
    int columns = 80;
    int rows = 25;
    int pixel_width = 0;  // 0 when unknown
    int pixel_height = 0;
};

struct PictureLayout {
    int step = 1;
    int cell_width = 0;
    int cell_height = 0;
    int columns = 0;  // cells the picture covers from the top left
    int rows = 0;
};

// Cells this size are assumed when the terminal does not tell its pixels.
inline constexpr int ASSUMED_CELL_WIDTH = 9;
inline constexpr int ASSUMED_CELL_HEIGHT = 18;

// The picture fills at most the text area less its bottom row, which stays
// for the cursor (and whatever is written there) under the picture, so that
// the terminal never scrolls the picture.
inline PictureLayout lay_out(int width, int height, const TextArea& area) {
    PictureLayout layout;
    int columns = std::max(area.columns, 1);
    int rows = std::max(area.rows, 2);
    layout.cell_width = area.pixel_width / columns;
    layout.cell_height = area.pixel_height / std::max(area.rows, 1);
    if (layout.cell_width < 1 || layout.cell_height < 1) {
        layout.cell_width = ASSUMED_CELL_WIDTH;
        layout.cell_height = ASSUMED_CELL_HEIGHT;
    }
    layout.step =
        scale_step(width, height, columns * layout.cell_width, (rows - 1) * layout.cell_height);
    int picture_width = (width + layout.step - 1) / layout.step;
    int picture_height = (height + layout.step - 1) / layout.step;
    layout.columns = (picture_width + layout.cell_width - 1) / layout.cell_width;
    layout.rows = (picture_height + layout.cell_height - 1) / layout.cell_height;
    return layout;
}

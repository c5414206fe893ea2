// Shrinking the picture for small terminals and placing it in the text area.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/displays/picture_layout.h"

namespace {

// Pixels at the corners of the page-sized tiles, in the half-filled last
// row of tiles, and outside a screen smaller than the largest.
TEST(Framebuffer, ReadersSeeEveryLitPixelInsideTheScreenAndNoOther) {
    struct Case {
        int width, height;
    } screens[] = {{640, 480}, {100, 70}, {64, 64}, {1, 1}};
    const std::pair<int, int> spots[] = {{0, 0},   {63, 0},    {64, 0},    {63, 63}, {64, 64},
                                         {0, 447}, {639, 448}, {639, 479}, {99, 69}, {100, 69},
                                         {99, 70}, {320, 240}, {65, 1}};
    for (const Case& c : screens) {
        auto fb = std::make_unique<Framebuffer>();
        fb->width = c.width;
        fb->height = c.height;
        std::set<std::pair<int, int>> lit;
        std::uint8_t colour = 1;
        for (const auto& [x, y] : spots) {
            fb->set(x, y, colour);
            if (x < c.width && y < c.height) lit.insert({x, y});
            colour = std::uint8_t(colour % 15 + 1);
        }
        fb->set(1, 0, 0);  // written, but background
        std::set<std::pair<int, int>> seen;
        fb->for_each_lit([&](int x, int y, std::uint8_t value) {
            EXPECT_EQ(value, fb->at(x, y));
            EXPECT_TRUE(seen.insert({x, y}).second) << x << "," << y << " twice";
        });
        EXPECT_EQ(seen, lit) << c.width << "x" << c.height;

        std::vector<std::uint8_t> row(std::size_t(c.width) + 1, 0xAA);
        for (int y = 0; y < c.height; ++y) {
            fb->copy_row(y, row.data());
            for (int x = 0; x < c.width; ++x) ASSERT_EQ(row[x], fb->at(x, y)) << x << "," << y;
            ASSERT_EQ(row[c.width], 0xAA) << "past the width in row " << y;
        }
    }
}

TEST(PixelScale, StepIsTheSmallestThatFits) {
    struct Case {
        int available_width, available_height, step;
    } cases[] = {
        {640, 480, 1}, {2000, 2000, 1}, {0, 0, 1},      {639, 480, 2},         {640, 479, 2},
        {320, 240, 2}, {319, 900, 3},   {1000, 100, 5}, {INT_MAX, INT_MAX, 1}, {-5, INT_MIN, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scale_step(640, 480, c.available_width, c.available_height), c.step)
            << c.available_width << "x" << c.available_height;
}

TEST(PixelScale, StepHasNoOverflowNearTheLargestSizes) {
    EXPECT_EQ(scale_step(INT_MAX, INT_MAX, 1, 1), INT_MAX);
    EXPECT_EQ(scale_step(INT_MAX, 1, INT_MAX - 1, 0), 2);
    EXPECT_EQ(scale_step(1, INT_MAX, INT_MAX, INT_MAX), 1);
    EXPECT_EQ(scale_step(INT_MAX, INT_MAX, INT_MAX, INT_MAX), 1);
}

TEST(PixelScale, EveryLitPixelSurvivesAndPointsBeatAxes) {
    auto fb = std::make_unique<Framebuffer>();
    fb->width = 7;  // not a whole number of blocks
    fb->height = 5;
    fb->set(0, 0, 15);  // axis and point share the first block
    fb->set(1, 1, 2);
    fb->set(6, 4, 15);  // alone in the last, partial block
    fb->set(3, 2, 2);   // a point beside ...
    fb->set(3, 3, 15);  // ... an axis pixel, same block
    const MappedFramebuffer p = scale_down(*fb, 2);
    ASSERT_EQ(p->width, 4);
    ASSERT_EQ(p->height, 3);
    EXPECT_EQ(p->at(0, 0), 2);
    EXPECT_EQ(p->at(3, 2), 15);
    EXPECT_EQ(p->at(1, 1), 2);
    int lit = 0;
    p->for_each_lit([&](int, int, std::uint8_t) { ++lit; });
    EXPECT_EQ(lit, 3);
}

TEST(PixelScale, LayoutKeepsTheBottomRowFree) {
    struct Case {
        TerminalSize area;
        int step, cell_width, cell_height, columns, rows;
    } cases[] = {
        // 6x13 cells on a 120x45 terminal: room for the whole picture.
        {{120, 45, 720, 585}, 1, 6, 13, 107, 37},
        // 80x24 at 9x18: 432 rows less one cell row is too low for 480.
        {{80, 24, 720, 432}, 2, 9, 18, 36, 14},
        // No pixel size known: cells of 9x18 assumed.
        {{80, 25, 0, 0}, 2, 9, 18, 36, 14},
        // Exactly 480 rows above the bottom row.
        {{80, 31, 640, 496}, 1, 8, 16, 80, 30},
    };
    for (const Case& c : cases) {
        PictureLayout l = lay_out(640, 480, c.area, choose_cell_size(c.area, {}));
        EXPECT_EQ(l.step, c.step) << c.area.columns << "x" << c.area.rows;
        EXPECT_EQ(l.cell_width, c.cell_width);
        EXPECT_EQ(l.cell_height, c.cell_height);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.rows, c.rows);
    }
}

// konsole at 480x360 has 57x16 cells of 8x18 pixels, and its pty counts
// the margins in: 458x304. The cell's own size wins, then the text area it
// replies, then the pty's pixels, then the cell assumed. xterm.js with a line
// height of 1.1 on a screen of two device pixels a pixel has 109x28 cells of
// 8.43x17.5 and replies 919x490 for the text area but 8x18 for the cell,
// rounded: the text area's share of a cell counts where it is less.
TEST(PixelScale, TheCellSizeIsTheBestTheTerminalSays) {
    const TerminalSize konsole{57, 16, 458, 304};
    const TerminalSize xterm_js{109, 28, 0, 0};
    const PixelsTold xterm_js_replied{
        .area_width = 919, .area_height = 490, .cell_width = 8, .cell_height = 18};
    const PixelsTold replied{
        .area_width = 456, .area_height = 288, .cell_width = 8, .cell_height = 18};
    struct Case {
        const char* what;
        PixelsTold replied;
        TerminalSize size;
        int width, height;
        bool told;
    } cases[] = {
        {"cell size replied", replied, konsole, 8, 18, true},
        {"text area replied", {.area_width = 456, .area_height = 288}, konsole, 8, 18, true},
        {"the pty's pixels", {}, konsole, 8, 19, true},
        {"nothing said", {}, {57, 16, 0, 0}, 9, 18, false},
        {"cells of no pixels", {}, {57, 16, 40, 10}, 9, 18, false},
        {"xterm.js's cell rounded up", xterm_js_replied, xterm_js, 8, 17, true},
    };
    for (const Case& c : cases) {
        const CellSize cell = choose_cell_size(c.size, c.replied);
        EXPECT_EQ(cell.width, c.width) << c.what;
        EXPECT_EQ(cell.height, c.height) << c.what;
        EXPECT_EQ(cell.told, c.told) << c.what;
    }
    // The kitty picture then covers whole cells of the size konsole draws.
    const PictureLayout l = lay_out(640, 480, konsole, choose_cell_size(konsole, replied));
    EXPECT_EQ(l.step, 2);
    EXPECT_EQ(l.columns * l.cell_width, 320);
    EXPECT_EQ(l.rows * l.cell_height, 14 * 18);
    // The 27 rows of 17.5 pixels above the last one hold less than 480.
    EXPECT_EQ(lay_out(640, 480, xterm_js, choose_cell_size(xterm_js, xterm_js_replied)).step, 2);
}

// Whatever size a terminal claims, the picture fits the cells it is given,
// and the image padded to those cells stays within twice the screen.
TEST(PixelScale, HostileSizesGiveABoundedLayout) {
    const TerminalSize areas[] = {
        {80, 24, 10'000'000, 10'000'000},
        {80, 24, 3'000'000, 3'000'000},
        {80, 24, 65535, 65535},
        {65535, 65535, 65535, 65535},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {1, 1, INT_MAX, INT_MAX},
        {INT_MAX, 2, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
        {-1, -1, 720, 432},
        {0, 0, 0, 0},
    };
    for (const TerminalSize& area : areas) {
        const PictureLayout l = lay_out(640, 480, area, choose_cell_size(area, {}));
        const std::string where = std::to_string(area.columns) + "x" + std::to_string(area.rows) +
                                  " at " + std::to_string(area.pixel_width) + "x" +
                                  std::to_string(area.pixel_height);
        ASSERT_GE(l.step, 1) << where;
        ASSERT_GE(l.cell_width, 1) << where;
        ASSERT_GE(l.cell_height, 1) << where;
        const std::int64_t padded_width = std::int64_t{l.columns} * l.cell_width;
        const std::int64_t padded_height = std::int64_t{l.rows} * l.cell_height;
        EXPECT_GE(padded_width * l.step, 640) << where;
        EXPECT_GE(padded_height * l.step, 480) << where;
        EXPECT_LE(padded_width, 2 * 640) << where;
        EXPECT_LE(padded_height, 2 * 480) << where;
    }
}

}  // namespace

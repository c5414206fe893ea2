// The screen as braille or ASCII cells: the layout in the terminal, the dots,
// the colours and the bytes that draw them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/displays/cell_encoder.h"
#include "platform/utf8.h"
#include "support/files.h"

namespace {

std::unique_ptr<Framebuffer> screen(int width, int height) {
    auto fb = std::make_unique<Framebuffer>();
    fb->width = width;
    fb->height = height;
    return fb;
}

CellLayout dots_layout(int dot_width, int dot_height) {
    CellLayout layout;
    layout.dot_width = dot_width;
    layout.dot_height = dot_height;
    layout.columns = (dot_width + 1) / 2;
    layout.rows = (dot_height + 3) / 4;
    return layout;
}

struct LayoutCase {
    int columns, rows;
    CellLayout expected;
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.columns << "x" << c.rows;
}

class CellLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CellLayoutTest, TheLargest4To3PictureCentredAboveTheBottomTwoRows) {
    const LayoutCase c = GetParam();
    const CellLayout layout = lay_out_cells(c.columns, c.rows);
    EXPECT_EQ(layout.dot_width, c.expected.dot_width);
    EXPECT_EQ(layout.dot_height, c.expected.dot_height);
    EXPECT_EQ(layout.columns, c.expected.columns);
    EXPECT_EQ(layout.rows, c.expected.rows);
    EXPECT_EQ(layout.left, c.expected.left);
    EXPECT_EQ(layout.top, c.expected.top);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CellLayoutTest,
    testing::Values(LayoutCase{80, 24, {116, 87, 58, 22, 11, 0}},
                    LayoutCase{80, 25, {120, 90, 60, 23, 10, 0}},
                    LayoutCase{200, 50, {256, 192, 128, 48, 36, 0}},
                    LayoutCase{40, 60, {80, 60, 40, 15, 0, 21}},
                    LayoutCase{3, 1, {0, 0, 0, 0, 1, 0}},
                    // No more dots than the screen has pixels.
                    LayoutCase{400, 200, {640, 480, 320, 120, 40, 39}},
                    LayoutCase{65535, 65535, {640, 480, 320, 120, 32607, 32706}},
                    LayoutCase{INT_MAX, INT_MAX, {640, 480, 320, 120, 1073741663, 1073741762}},
                    LayoutCase{INT_MIN, INT_MIN, {0, 0, 0, 0, 0, 0}}));

TEST(CellLayout, AlwaysFitsAndKeeps4To3) {
    for (int columns = 1; columns <= 300; ++columns) {
        for (int rows = 1; rows <= 120; ++rows) {
            const CellLayout layout = lay_out_cells(columns, rows);
            ASSERT_EQ(layout.dot_width * 3, layout.dot_height * 4);
            ASSERT_LE(layout.left + layout.columns, columns) << columns << "x" << rows;
            ASSERT_LE(layout.top + layout.rows, std::max(rows - 2, 0)) << columns << "x" << rows;
            // One step larger would not fit.
            ASSERT_TRUE(layout.dot_width + 4 > 2 * columns ||
                        layout.dot_height + 3 > 4 * (rows - 2))
                << columns << "x" << rows;
        }
    }
}

// On cells of a known size the picture is 4:3 on the screen: a dot is half
// a cell wide and a quarter high. Cells twice as high as wide, and cells of
// no known size, keep the layout above.
TEST(CellLayout, KnownCellsKeepThePictureShapeOnTheScreen) {
    const CellSize cells[] = {{10, 23, true}, {6, 13, true}, {7, 17, true}, {9, 20, true},
                              {12, 15, true}, {8, 40, true}, {5, 9, true}};
    for (const CellSize cell : cells) {
        for (int columns = 40; columns <= 300; columns += 13) {
            for (int rows = 20; rows <= 120; rows += 7) {
                const CellLayout layout = lay_out_cells(columns, rows, cell);
                const std::string where = std::to_string(columns) + "x" + std::to_string(rows) +
                                          " of " + std::to_string(cell.width) + "x" +
                                          std::to_string(cell.height);
                ASSERT_LE(layout.left + layout.columns, columns) << where;
                ASSERT_LE(layout.top + layout.rows, rows - 2) << where;
                ASSERT_LE(layout.dot_width, 640) << where;
                ASSERT_LE(layout.dot_height, 480) << where;
                const double on_screen =
                    (layout.dot_height * cell.height / 4.0) / (layout.dot_width * cell.width / 2.0);
                ASSERT_NEAR(on_screen, 0.75, 0.75 * 0.02) << where;
                // Not smaller than it need be: it fills the height or the width.
                ASSERT_TRUE(layout.dot_height >= 4 * (rows - 2) - 3 ||
                            layout.dot_width >= 2 * columns - 4 || layout.dot_height == 480 ||
                            layout.dot_width >= 638)
                    << where;
            }
        }
    }
    for (const CellSize cell : {CellSize{9, 18, true}, CellSize{}, CellSize{10, 23, false}}) {
        const CellLayout known = lay_out_cells(80, 24, cell);
        const CellLayout assumed = lay_out_cells(80, 24);
        EXPECT_EQ(known.dot_width, assumed.dot_width);
        EXPECT_EQ(known.dot_height, assumed.dot_height);
    }
    // Whatever the terminal says of its cells.
    for (const CellSize cell : {CellSize{1, INT_MAX, true}, CellSize{INT_MAX, 1, true},
                                CellSize{INT_MAX, INT_MAX, true}, CellSize{-5, 7, true}}) {
        const CellLayout layout = lay_out_cells(INT_MAX, INT_MAX, cell);
        EXPECT_GE(layout.dot_width, 0);
        EXPECT_LE(layout.dot_width, 640);
        EXPECT_GE(layout.dot_height, 0);
        EXPECT_LE(layout.dot_height, 480);
    }
}

// By dot row from the top, then dot column.
const std::uint8_t DOT_BITS[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

TEST(CellEncoder, EachPixelOfACellIsItsOwnBrailleDot) {
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 2; ++x) {
            auto fb = screen(2, 4);
            fb->set(x, y, 15);
            const CellGrid cells = encode_cells(*fb, dots_layout(2, 4));
            ASSERT_EQ(cells.size(), 1U);
            EXPECT_EQ(cells[0].dots, DOT_BITS[y][x]) << x << "," << y;
        }
    }
}

TEST(CellEncoder, NoSingleLitPixelVanishesWhenShrunk) {
    const CellLayout layout = lay_out_cells(80, 24);
    for (int y = 0; y < 480; y += 53) {
        for (int x = 0; x < 640; x += 71) {
            for (auto [px, py] : {std::pair{x, y}, std::pair{639, y}, std::pair{x, 479}}) {
                auto fb = screen(640, 480);
                fb->set(px, py, 2);
                const CellGrid cells = encode_cells(*fb, layout);
                // One dot is set, in its place.
                std::vector<std::pair<int, int>> dots;
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    for (int dy = 0; dy < 4; ++dy) {
                        for (int dx = 0; dx < 2; ++dx) {
                            if (!(cells[i].dots & DOT_BITS[dy][dx])) continue;
                            dots.push_back({int(i) % layout.columns * 2 + dx,
                                            int(i) / layout.columns * 4 + dy});
                            EXPECT_EQ(cells[i].colour, 2);
                        }
                    }
                }
                ASSERT_EQ(dots.size(), 1U) << px << "," << py;
                EXPECT_LE(std::abs(dots[0].first * 640 - px * layout.dot_width), 640)
                    << px << "," << py;
                EXPECT_LE(std::abs(dots[0].second * 480 - py * layout.dot_height), 480)
                    << px << "," << py;
            }
        }
    }
}

TEST(CellEncoder, APointOutshinesTheAxisInItsCell) {
    auto fb = screen(4, 4);
    fb->set(0, 0, 15);  // axis only in the left cell
    fb->set(0, 1, 15);
    fb->set(2, 0, 15);  // axis and a point in the right cell
    fb->set(3, 3, 2);
    const CellGrid cells = encode_cells(*fb, dots_layout(4, 4));
    ASSERT_EQ(cells.size(), 2U);
    EXPECT_EQ(cells[0], (Cell{0x03, 15}));
    EXPECT_EQ(cells[1], (Cell{0x81, 2}));
}

TEST(CellEncoder, AGrownPictureKeepsItsLinesWhole) {
    auto fb = screen(4, 3);
    for (int y = 0; y < 3; ++y) fb->set(1, y, 15);
    const CellGrid cells = encode_cells(*fb, dots_layout(8, 6));
    ASSERT_EQ(cells.size(), 8U);  // 4 columns, 2 rows
    // Pixel column 1 is dot columns 2 and 3: the right cell of the pair
    // starting at column 1, both of its dot columns, every dot row.
    EXPECT_EQ(cells[1], (Cell{0xFF, 15}));
    EXPECT_EQ(cells[5], (Cell{0x1B, 15}));  // dot rows 4 and 5 only
    for (int i : {0, 2, 3, 4, 6, 7}) EXPECT_EQ(cells[i].dots, 0) << i;
}

TEST(CellGlyph, BrailleFromU2800AndAsciiByShape) {
    EXPECT_EQ(cell_glyph({0, 0}, CellCharset::BRAILLE), " ");
    EXPECT_EQ(cell_glyph({0x01, 2}, CellCharset::BRAILLE), "\u2801");
    EXPECT_EQ(cell_glyph({0x47, 15}, CellCharset::BRAILLE), "\u2847");
    EXPECT_EQ(cell_glyph({0xFF, 15}, CellCharset::BRAILLE), "\u28FF");

    const std::pair<std::uint8_t, char> ascii[] = {
        {0x00, ' '},  {0x47, '|'},  {0xB8, '|'}, {0x24, '-'}, {0x6F, '+'},
        {0x01, '\''}, {0x18, '\''}, {0x40, '.'}, {0xA0, '.'}, {0x41, ':'},
    };
    for (auto [dots, glyph] : ascii) {
        EXPECT_EQ(cell_glyph({dots, 15}, CellCharset::ASCII), std::string(1, glyph)) << int{dots};
    }
}

// The console's character: ASCII by shape, blocks for crowded cells.
TEST(CellGlyph, TheLinuxConsoleShadesCrowdedCells) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x00, " "},      {0x47, "|"},      {0x24, "-"},      {0x1B, "-"},
        {0x4F, "+"},      {0x01, "'"},      {0x40, "."},      {0x41, ":"},
        {0x95, "\u2591"}, {0x6F, "\u2592"}, {0xFE, "\u2592"}, {0xFF, "\u2588"},
    };
    for (auto [dots, glyph] : cases) {
        EXPECT_EQ(cell_glyph({dots, 15}, CellCharset::LINUX_CONSOLE), glyph) << int{dots};
    }
}

// Every character the console charset can send is in the unicode table of
// the Debian console font.
TEST(CellGlyph, TheLinuxConsoleFontHasEveryGlyph) {
    const TempDir dir;  // of its own: other runs of the tests may be going on
    const std::string font = dir.file("font.psf");
    const std::string table = font + ".txt";
    const std::string command = "zcat /usr/share/consolefonts/Lat15-Fixed16.psf.gz > '" + font +
                                "' && psfgettable '" + font + "' '" + table + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::set<std::uint32_t> mapped;
    std::ifstream in(table);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (word.rfind("U+", 0) == 0) mapped.insert(std::stoul(word.substr(2), nullptr, 16));
        }
    }
    std::remove(font.c_str());
    std::remove(table.c_str());
    ASSERT_GT(mapped.size(), 200U);
    for (int dots = 0; dots < 256; ++dots) {
        const std::string glyph =
            cell_glyph({static_cast<std::uint8_t>(dots), 15}, CellCharset::LINUX_CONSOLE);
        for (const std::uint32_t code : utf8_decoded(glyph)) {
            EXPECT_TRUE(mapped.count(code)) << "U+" << std::hex << code << " for dots " << dots;
        }
    }
}

// A layout of 12x2 cells placed at column 3, row 1 of the terminal.
CellLayout placed_layout() {
    CellLayout layout = dots_layout(24, 8);
    layout.left = 3;
    layout.top = 1;
    return layout;
}

TEST(CellChanges, OnlyChangedCellsAreWrittenWithTheFewestMoves) {
    const CellLayout layout = placed_layout();
    const CellGrid blank = blank_cells(layout);
    CellGrid wanted = blank;
    wanted[0] = {0x01, 15};
    wanted[3] = {0x02, 15};   // two blanks after the first: written as blanks
    wanted[4] = {0x04, 2};    // a colour change
    wanted[11] = {0x08, 2};   // six blanks: a cursor movement
    wanted[12] = {0x40, 15};  // next row
    EXPECT_EQ(encode_changes(blank, wanted, layout, CellCharset::BRAILLE),
              "\x1b[2;4H\x1b[40;97m\u2801  \u2802\x1b[32m\u2804\x1b[6C\u2808"
              "\x1b[3;4H\x1b[97m\u2840\x1b[0m");
    EXPECT_EQ(encode_changes(wanted, wanted, layout, CellCharset::BRAILLE), "");

    CellGrid fewer = wanted;
    fewer[4] = {};  // cleared again: a black blank over it
    fewer[12] = {0x40, 2};
    EXPECT_EQ(encode_changes(wanted, fewer, layout, CellCharset::ASCII),
              "\x1b[2;8H\x1b[40m \x1b[3;4H\x1b[32m.\x1b[0m");
}

TEST(CellChanges, BlanksBetweenLitCellsAreNotWrittenOverThem) {
    const CellLayout layout = placed_layout();
    CellGrid shown = blank_cells(layout);
    shown[1] = {0x01, 15};
    CellGrid wanted = shown;
    wanted[0] = {0x01, 15};
    wanted[2] = {0x01, 15};  // the lit cell between stays as it is
    EXPECT_EQ(encode_changes(shown, wanted, layout, CellCharset::ASCII),
              "\x1b[2;4H\x1b[40;97m'\x1b[1C'\x1b[0m");
}

// Where the terminal takes 24-bit colours the cells get the palette's own:
// black behind, white axes, the points 0,170,0, as in the pixel pictures.
TEST(CellChanges, ExactColoursWhereTheTerminalTakesThem) {
    CellLayout layout = dots_layout(6, 4);  // 3x1 cells
    CellGrid wanted = blank_cells(layout);
    wanted[1] = {0x01, 15};
    wanted[2] = {0x02, 2};
    EXPECT_EQ(encode_changes({}, wanted, layout, CellCharset::BRAILLE, CellColours::EXACT),
              "\x1b[1;1H\x1b[48;2;0;0;0m \x1b[38;2;255;255;255m\u2801\x1b[38;2;0;170;0m\u2802"
              "\x1b[0m");
}

// The first picture covers its whole area with black, blank cells too, and
// nothing outside it.
TEST(CellChanges, TheFirstPictureBlackensEveryCellItCovers) {
    CellLayout layout = dots_layout(6, 8);  // 3x2 cells
    layout.left = 3;
    layout.top = 1;
    CellGrid wanted = blank_cells(layout);
    wanted[1] = {0x01, 2};
    wanted[5] = {0x80, 15};
    EXPECT_EQ(encode_changes({}, wanted, layout, CellCharset::BRAILLE),
              "\x1b[2;4H\x1b[40m \x1b[32m\u2801 \x1b[3;4H  \x1b[97m\u2880\x1b[0m");
    EXPECT_EQ(encode_changes({}, blank_cells(layout), layout, CellCharset::ASCII),
              "\x1b[2;4H\x1b[40m   \x1b[3;4H   \x1b[0m");
}

}  // namespace

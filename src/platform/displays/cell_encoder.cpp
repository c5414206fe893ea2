#include "platform/displays/cell_encoder.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/escapes.h"

namespace {

// Braille dot bits by dot column and dot row within a cell.
constexpr std::uint8_t DOT_BITS[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
constexpr char32_t BRAILLE_BASE = 0x2800;

std::uint8_t stronger(std::uint8_t a, std::uint8_t b) {
    return colour_rank(a) >= colour_rank(b) ? a : b;
}

// The terminal's colour numbers run black, red, green, yellow, blue,
// magenta, cyan, white, then the bright eight; the palette puts blue first.
constexpr int TERMINAL_COLOUR[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

std::string select_colour(std::uint8_t colour) {
    const int terminal = TERMINAL_COLOUR[colour & 0x0F];
    const int sgr = terminal < 8 ? 30 + terminal : 90 + terminal - 8;
    return "\x1b[" + std::to_string(sgr) + "m";
}

bool names_utf8(std::string_view locale) {
    std::string lower;
    for (char c : locale) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// Which pixels dot `index` of `dots` covers along one side of `pixels`:
// at least one, so that a picture larger than the screen has no gaps.
struct Span {
    int begin;
    int end;
};
Span covered(int index, int dots, int pixels) {
    const int begin = static_cast<int>(std::int64_t{index} * pixels / dots);
    const int end = static_cast<int>(std::int64_t{index + 1} * pixels / dots);
    return {begin, std::max(end, begin + 1)};
}

char ascii_glyph(std::uint8_t dots) {
    constexpr std::uint8_t LEFT_COLUMN = 0x01 | 0x02 | 0x04 | 0x40;
    constexpr std::uint8_t RIGHT_COLUMN = 0x08 | 0x10 | 0x20 | 0x80;
    constexpr std::uint8_t TOP_HALF = 0x01 | 0x08 | 0x02 | 0x10;
    const bool vertical =
        (dots & LEFT_COLUMN) == LEFT_COLUMN || (dots & RIGHT_COLUMN) == RIGHT_COLUMN;
    bool horizontal = false;
    for (int row = 0; row < 4; ++row) {
        const std::uint8_t pair = DOT_BITS[0][row] | DOT_BITS[1][row];
        if ((dots & pair) == pair) horizontal = true;
    }
    if (vertical && horizontal) return '+';
    if (vertical) return '|';
    if (horizontal) return '-';
    const bool top = (dots & TOP_HALF) != 0;
    const bool bottom = (dots & ~TOP_HALF & 0xFF) != 0;
    if (top && bottom) return ':';
    return top ? '\'' : '.';
}

}  // namespace

CellLayout lay_out_cells(int terminal_columns, int terminal_rows) {
    const int columns = std::max(terminal_columns, 0);
    const int rows = std::max(terminal_rows - 2, 0);
    // Terminal cells are about twice as high as wide, so their dots are
    // square and 4:3 in dots is 4:3 on the screen.
    const int unit = std::min(4 * rows / 3, 2 * columns / 4);
    CellLayout layout;
    layout.dot_width = 4 * unit;
    layout.dot_height = 3 * unit;
    layout.columns = (layout.dot_width + 1) / 2;
    layout.rows = (layout.dot_height + 3) / 4;
    layout.left = (columns - layout.columns) / 2;
    layout.top = (rows - layout.rows) / 2;
    return layout;
}

CellGrid blank_cells(const CellLayout& layout) {
    return CellGrid(static_cast<std::size_t>(layout.columns) * layout.rows);
}

CellGrid encode_cells(const Framebuffer& fb, const CellLayout& layout) {
    CellGrid cells = blank_cells(layout);
    for (int dot_y = 0; dot_y < layout.dot_height; ++dot_y) {
        const Span ys = covered(dot_y, layout.dot_height, fb.height);
        for (int dot_x = 0; dot_x < layout.dot_width; ++dot_x) {
            const Span xs = covered(dot_x, layout.dot_width, fb.width);
            std::uint8_t colour = 0;
            for (int y = ys.begin; y < ys.end; ++y) {
                for (int x = xs.begin; x < xs.end; ++x) colour = stronger(colour, fb.pixels[y][x]);
            }
            if (colour == 0) continue;
            Cell& cell = cells[static_cast<std::size_t>(dot_y / 4) * layout.columns + dot_x / 2];
            cell.dots |= DOT_BITS[dot_x % 2][dot_y % 4];
            cell.colour = stronger(cell.colour, colour);
        }
    }
    return cells;
}

CellCharset charset_for_locale(const char* lc_all, const char* lc_ctype, const char* lang) {
    // The first one set and not empty decides, as for the C library.
    for (const char* name : {lc_all, lc_ctype, lang}) {
        if (name && *name) return names_utf8(name) ? CellCharset::BRAILLE : CellCharset::ASCII;
    }
    return CellCharset::ASCII;
}

std::string cell_glyph(Cell cell, CellCharset charset) {
    if (cell.dots == 0) return " ";
    if (charset == CellCharset::ASCII) return std::string(1, ascii_glyph(cell.dots));
    const char32_t code = BRAILLE_BASE + cell.dots;
    return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
}

std::string encode_changes(const CellGrid& shown, const CellGrid& wanted, const CellLayout& layout,
                           CellCharset charset) {
    // Skipping a few blank cells costs fewer bytes as blanks than as a
    // cursor movement.
    constexpr int MOST_BLANKS_WRITTEN = 4;
    std::string out;
    int cursor_row = -1;
    int cursor_column = -1;
    int colour = -1;  // unknown until one is selected
    for (int row = 0; row < layout.rows; ++row) {
        for (int column = 0; column < layout.columns; ++column) {
            const std::size_t index = static_cast<std::size_t>(row) * layout.columns + column;
            const Cell cell = wanted[index];
            if (cell == shown[index]) continue;
            const int screen_row = layout.top + row;
            const int screen_column = layout.left + column;
            if (screen_row != cursor_row) {
                out += cursor_to(screen_row + 1, screen_column + 1);
            } else if (screen_column > cursor_column) {
                const int gap = screen_column - cursor_column;
                bool blanks = gap <= MOST_BLANKS_WRITTEN;
                for (int skipped = 1; blanks && skipped <= gap; ++skipped) {
                    blanks = wanted[index - skipped].dots == 0;
                }
                if (blanks) {
                    out.append(static_cast<std::size_t>(gap), ' ');
                } else {
                    out += "\x1b[" + std::to_string(gap) + "C";
                }
            }
            if (cell.dots != 0 && cell.colour != colour) {
                out += select_colour(cell.colour);
                colour = cell.colour;
            }
            out += cell_glyph(cell, charset);
            cursor_row = screen_row;
            cursor_column = screen_column + 1;
        }
    }
    if (colour >= 0) out += RESET_COLOUR;
    return out;
}

#include "platform/displays/cell_encoder.h"

#include <algorithm>
#include <cstring>

#include "platform/displays/palette.h"
#include "platform/escapes.h"
#include "platform/utf8.h"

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

// The background goes with the first colour chosen after a reset.
std::string select_colour(std::uint8_t colour, bool with_background, CellColours colours) {
    if (colours == CellColours::EXACT) {
        const Rgb& c = DEFAULT_PALETTE[colour & 0x0F];
        return (with_background ? "\x1b[48;2;0;0;0;38;2;" : "\x1b[38;2;") + std::to_string(c.r) +
               ";" + std::to_string(c.g) + ";" + std::to_string(c.b) + "m";
    }
    const int terminal = TERMINAL_COLOUR[colour & 0x0F];
    const int sgr = terminal < 8 ? 30 + terminal : 90 + terminal - 8;
    return (with_background ? "\x1b[40;" : "\x1b[") + std::to_string(sgr) + "m";
}

const char* black_background(CellColours colours) {
    return colours == CellColours::EXACT ? "\x1b[48;2;0;0;0m" : "\x1b[40m";
}

// The dots that cover each pixel along one side: dot i covers the pixels
// from i * pixels / dots up to (i + 1) * pixels / dots, and at least one, so
// that a picture larger than the screen has no gaps. The dots of a pixel are
// consecutive; `last` < `first` where no dot covers it.
struct DotRange {
    int first = 0;
    int last = -1;
};
void cover(int dots, int pixels, DotRange* ranges) {
    for (int i = 0; i < dots; ++i) {
        const PixelSpan span = pixels_of_dots(i, i + 1, dots, pixels);
        for (int p = span.first; p < span.end && p < pixels; ++p) {
            if (ranges[p].last < ranges[p].first) ranges[p].first = i;
            ranges[p].last = i;
        }
    }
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

int dot_count(std::uint8_t dots) {
    return __builtin_popcount(dots);
}

// The console's blocks for cells too crowded to show as a line or a dot: the
// full block for a whole cell, the medium shade for six or seven dots, the
// light shade for four or five that hold no line.
std::string console_glyph(std::uint8_t dots) {
    const int count = dot_count(dots);
    if (count == 8) return "\u2588";
    if (count >= 6) return "\u2592";
    const char shape = ascii_glyph(dots);
    if (count >= 4 && shape != '|' && shape != '-' && shape != '+') return "\u2591";
    return std::string(1, shape);
}

}  // namespace

PixelSpan pixels_of_dots(int first, int end, int dots, int pixels) {
    const int begin = static_cast<int>(std::int64_t{first} * pixels / dots);
    const int last_begin = static_cast<int>(std::int64_t{end - 1} * pixels / dots);
    return {begin, std::max(static_cast<int>(std::int64_t{end} * pixels / dots), last_begin + 1)};
}

CellLayout lay_out_cells(int terminal_columns, int terminal_rows, CellSize cell) {
    const int columns = std::max(terminal_columns, 0);
    const int rows = std::max(terminal_rows, 2) - 2;
    CellLayout layout;
    if (!cell.told || cell.width < 1 || cell.height < 1 ||
        std::int64_t{cell.height} == std::int64_t{2} * cell.width) {
        // Cells twice as high as wide have square dots, and 4:3 in dots is
        // 4:3 on the screen. A unit is 4x3 dots.
        constexpr std::int64_t MOST_UNITS =
            std::min(Framebuffer::MAX_WIDTH / 4, Framebuffer::MAX_HEIGHT / 3);
        const int unit = static_cast<int>(
            std::min({std::int64_t{4} * rows / 3, std::int64_t{2} * columns / 4, MOST_UNITS}));
        layout.dot_width = 4 * unit;
        layout.dot_height = 3 * unit;
    } else {
        // A dot is width / 2 by height / 4 pixels: 4:3 on the screen is
        // dot_width / dot_height = across / down.
        const std::int64_t across = std::int64_t{2} * cell.height;
        const std::int64_t down = std::int64_t{3} * cell.width;
        const std::int64_t most_wide =
            std::min<std::int64_t>(std::int64_t{2} * columns, Framebuffer::MAX_WIDTH);
        const std::int64_t high = std::min<std::int64_t>(
            {std::int64_t{4} * rows, Framebuffer::MAX_HEIGHT, most_wide * down / across});
        layout.dot_height = static_cast<int>(high);
        layout.dot_width = static_cast<int>(std::min(most_wide, (high * across + down / 2) / down));
    }
    layout.columns = (layout.dot_width + 1) / 2;
    layout.rows = (layout.dot_height + 3) / 4;
    layout.left = (columns - layout.columns) / 2;
    layout.top = (rows - layout.rows) / 2;
    return layout;
}

CellGrid blank_cells(const CellLayout& layout) {
    return CellGrid(static_cast<std::size_t>(layout.columns) * layout.rows);
}

// Only lit pixels are visited: a plot is nearly all background.
CellGrid encode_cells(const Framebuffer& fb, const CellLayout& layout) {
    CellGrid cells = blank_cells(layout);
    if (layout.dot_width <= 0 || layout.dot_height <= 0) return cells;
    // Off the stack: a few kilobytes that the stack check would otherwise
    // have to keep free below every checked procedure.
    std::vector<DotRange> xs(static_cast<std::size_t>(fb.width));
    std::vector<DotRange> ys(static_cast<std::size_t>(fb.height));
    cover(layout.dot_width, fb.width, xs.data());
    cover(layout.dot_height, fb.height, ys.data());
    fb.for_each_lit([&](int x, int y, std::uint8_t colour) {
        for (int dot_y = ys[y].first; dot_y <= ys[y].last; ++dot_y) {
            Cell* cell_row = &cells[static_cast<std::size_t>(dot_y / 4) * layout.columns];
            for (int dot_x = xs[x].first; dot_x <= xs[x].last; ++dot_x) {
                Cell& cell = cell_row[dot_x / 2];
                cell.dots |= DOT_BITS[dot_x % 2][dot_y % 4];
                cell.colour = stronger(cell.colour, colour);
            }
        }
    });
    return cells;
}

std::string cell_glyph(Cell cell, CellCharset charset) {
    if (cell.dots == 0) return " ";
    if (charset == CellCharset::ASCII) return std::string(1, ascii_glyph(cell.dots));
    if (charset == CellCharset::LINUX_CONSOLE) return console_glyph(cell.dots);
    return utf8_encoded(BRAILLE_BASE + cell.dots);
}

std::string encode_changes(const CellGrid& shown, const CellGrid& wanted, const CellLayout& layout,
                           CellCharset charset, CellColours colours) {
    // Skipping a few blank cells costs fewer bytes as blanks than as a
    // cursor movement.
    constexpr int MOST_BLANKS_WRITTEN = 4;
    const bool everything = shown.empty();
    std::string out;
    int cursor_row = -1;
    int cursor_column = -1;
    int colour = -1;  // unknown until one is selected
    bool background = false;
    for (int row = 0; row < layout.rows; ++row) {
        // Most rows of an update are as they were: passed over whole.
        const std::size_t row_start = static_cast<std::size_t>(row) * layout.columns;
        if (!everything &&
            std::memcmp(&wanted[row_start], &shown[row_start],
                        sizeof(Cell) * static_cast<std::size_t>(layout.columns)) == 0)
            continue;
        for (int column = 0; column < layout.columns; ++column) {
            const std::size_t index = row_start + column;
            const Cell cell = wanted[index];
            if (!everything && cell == shown[index]) continue;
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
                out += select_colour(cell.colour, !background, colours);
                colour = cell.colour;
                background = true;
            } else if (!background) {
                out += black_background(colours);
                background = true;
            }
            cursor_row = screen_row;
            if (cell.dots != 0) {
                out += cell_glyph(cell, charset);
                cursor_column = screen_column + 1;
                continue;
            }
            // A picture is mostly blank cells: the blanks to be written that
            // follow on the row go in one go.
            int blanks = 1;
            while (column + blanks < layout.columns && wanted[index + blanks].dots == 0 &&
                   (everything || wanted[index + blanks] != shown[index + blanks]))
                ++blanks;
            out.append(static_cast<std::size_t>(blanks), ' ');
            column += blanks - 1;
            cursor_column = screen_column + blanks;
        }
    }
    if (background) out += RESET_COLOUR;
    return out;
}

CellCharset text_charset(const Environment& environment) {
    if (environment.linux_console && environment.charset == Charset::UTF8)
        return CellCharset::LINUX_CONSOLE;
    return environment.charset == Charset::UTF8 ? CellCharset::BRAILLE : CellCharset::ASCII;
}

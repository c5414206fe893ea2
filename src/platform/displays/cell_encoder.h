// The graphics screen as text cells: each cell a Unicode braille character
// of 2x4 dots, or one plain character by the shape of its dots where the
// terminal cannot show braille.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cell_size.h"
#include "platform/displays/framebuffer.h"
#include "platform/environment.h"

// Where the picture goes among the terminal's cells.
struct CellLayout {
    int dot_width = 0;  // the picture in dots, 4:3
    int dot_height = 0;
    int columns = 0;  // the cells it covers
    int rows = 0;
    int left = 0;  // its top left cell, counted from 0
    int top = 0;
};

// The largest picture that fits, centred, and 4:3 on the screen: its dots
// are laid out by the cell's size in pixels, a braille dot being half a
// cell wide and a quarter high, and square on cells of unknown size, which
// are taken to be twice as high as wide. Never more dots than the screen
// has pixels (320x120 cells for 640x480 on such cells), however large the
// terminal says it is. The two bottom rows stay free, for a report under
// the picture and the shell's prompt after it, so that nothing written
// there scrolls the picture away.
CellLayout lay_out_cells(int terminal_columns, int terminal_rows, CellSize cell = {});

// The pixels, of a picture `pixels` wide, that dots first to end - 1 of the
// `dots` across it cover: from the first to the last returned, past it.
struct PixelSpan {
    int first;
    int end;
};
PixelSpan pixels_of_dots(int first, int end, int dots, int pixels);

struct Cell {
    std::uint8_t dots = 0;    // braille dot bits
    std::uint8_t colour = 0;  // palette index, 0 for a cell without dots

    bool operator==(const Cell&) const = default;
};
// Rows of cells compare as bytes.
static_assert(sizeof(Cell) == 2);

// The layout's cells row after row.
using CellGrid = std::vector<Cell>;

CellGrid blank_cells(const CellLayout& layout);

// A dot is set when any pixel it covers is lit, so no single point vanishes
// however far the screen is shrunk. A cell takes the colour of the points it
// holds rather than the axes' white.
CellGrid encode_cells(const Framebuffer& fb, const CellLayout& layout);

enum class CellCharset {
    BRAILLE,
    ASCII,
    // What every font of the Linux console has: ASCII, and of the block
    // elements only the full block and the light and medium shades (UTF-8).
    LINUX_CONSOLE,
};

// The character that shows the cell, UTF-8 encoded.
std::string cell_glyph(Cell cell, CellCharset charset);

// How the cells' colours are named: by the terminal's 16 colours, which its
// palette may show as it likes, or as the palette's exact red, green and
// blue where the terminal takes 24-bit colours.
enum class CellColours { TERMINAL_PALETTE, EXACT };

// The escape sequences and characters that turn a screen showing `shown`
// into one showing `wanted`, both of the same layout; `shown` is empty when
// the screen holds nothing of the picture yet, and then every cell is
// written. The cells the picture covers get a black background, whatever the
// terminal's own colours, so that white axes and green points show on any
// theme; the colours are reset at the end. Empty when nothing changed.
std::string encode_changes(const CellGrid& shown, const CellGrid& wanted, const CellLayout& layout,
                           CellCharset charset,
                           CellColours colours = CellColours::TERMINAL_PALETTE);

// Braille where the terminal speaks UTF-8, plain ASCII in an 8-bit set. No
// font of the Linux console has braille; in UTF-8 it gets the few block
// elements they all have.
CellCharset text_charset(const Environment& environment);

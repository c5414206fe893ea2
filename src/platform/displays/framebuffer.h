// The graphics screen in memory: palette indices in pages of their own, and
// how displays rank its colours. Pure; the encoders need nothing else.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

// When a display merges pixels into one dot or cell: background loses to
// everything, the axes' white to a point's colour, so that where the locus
// crosses an axis the point is what shows.
inline int colour_rank(std::uint8_t colour) {
    if (colour == 0) return 0;
    if (colour == 15) return 1;
    return 2 + colour;
}

// Palette indices, kept in square tiles of one memory page each: a plot is
// nearly all background, and a line or a curve then touches only the pages
// it crosses, so that a fresh screen mapped on demand costs only those. The
// rows written in each tile are recorded, so that readers pass over the
// others without touching them: a curve crosses a tile in a few of its rows.
class Framebuffer {
  public:
    static constexpr int MAX_WIDTH = 640;
    static constexpr int MAX_HEIGHT = 480;
    int width = MAX_WIDTH;
    int height = MAX_HEIGHT;

    // A row never written is blank and is not read: reading a fresh page
    // would cost a fault of its own before the write that follows.
    std::uint8_t at(int x, int y) const {
        const int tile = tile_of(x, y);
        return row_written(tile, y % TILE) ? tiles_[tile][y % TILE][x % TILE] : 0;
    }

    void set(int x, int y, std::uint8_t colour) {
        const int tile = tile_of(x, y);
        rows_written_[tile] |= std::uint64_t{1} << (y % TILE);
        tiles_[tile][y % TILE][x % TILE] = colour;
    }

    // Calls visit(x, y, colour) for each lit (non-zero) pixel inside width x
    // height, tile by tile; in_rows, only those of rows top to bottom - 1.
    template <class Visit>
    void for_each_lit(Visit visit) const {
        for_each_lit_in_rows(0, height, visit);
    }
    template <class Visit>
    void for_each_lit_in_rows(int top, int bottom, Visit visit) const;

    // Row y from x = 0 to width into out.
    void copy_row(int y, std::uint8_t* out) const;

  private:
    static constexpr int TILE = 64;
    static constexpr int TILE_COLUMNS = (MAX_WIDTH + TILE - 1) / TILE;
    static constexpr int TILE_ROWS = (MAX_HEIGHT + TILE - 1) / TILE;
    static int tile_of(int x, int y) { return y / TILE * TILE_COLUMNS + x / TILE; }
    bool row_written(int tile, int row) const { return (rows_written_[tile] >> row) & 1; }

    // The first lit pixel of a row from x on, eight at a time over the
    // background; `width` when there is none.
    static int next_lit(const std::uint8_t* row, int x, int width) {
        while (x + 8 <= width) {
            std::uint64_t word;
            std::memcpy(&word, row + x, sizeof word);
            if (word != 0) return x + __builtin_ctzll(word) / 8;  // little-endian
            x += 8;
        }
        while (x < width && row[x] == 0) ++x;
        return x;
    }

    // Bit r of a tile's: its row r was written.
    static_assert(TILE <= 64);
    std::uint64_t rows_written_[TILE_ROWS * TILE_COLUMNS] = {};
    alignas(TILE* TILE) std::uint8_t tiles_[TILE_ROWS * TILE_COLUMNS][TILE][TILE] = {};
};

struct UnmapFramebuffer {
    void operator()(Framebuffer* fb) const;
};
using MappedFramebuffer = std::unique_ptr<Framebuffer, UnmapFramebuffer>;

// A blank screen of the largest size in memory of its own, which is given
// pages only where it is written; nullptr when there is no memory for it.
MappedFramebuffer map_blank_framebuffer();

template <class Visit>
void Framebuffer::for_each_lit_in_rows(int top, int bottom, Visit visit) const {
    top = std::max(top, 0);
    bottom = std::min(bottom, height);
    for (int tile_y = top / TILE; tile_y * TILE < bottom; ++tile_y) {
        const int first = std::max(top - tile_y * TILE, 0);
        const int rows = std::min(TILE, bottom - tile_y * TILE);
        for (int tile_x = 0; tile_x * TILE < width; ++tile_x) {
            const int tile = tile_y * TILE_COLUMNS + tile_x;
            if (rows_written_[tile] == 0) continue;
            const int columns = std::min(TILE, width - tile_x * TILE);
            for (int dy = first; dy < rows; ++dy) {
                if (!row_written(tile, dy)) continue;
                const std::uint8_t* row = tiles_[tile][dy];
                for (int dx = next_lit(row, 0, columns); dx < columns;
                     dx = next_lit(row, dx + 1, columns))
                    visit(tile_x * TILE + dx, tile_y * TILE + dy, row[dx]);
            }
        }
    }
}

inline void Framebuffer::copy_row(int y, std::uint8_t* out) const {
    for (int x = 0; x < width; x += TILE) {
        const int tile = tile_of(x, y);
        const int columns = std::min(TILE, width - x);
        if (row_written(tile, y % TILE)) {
            std::memcpy(out + x, tiles_[tile][y % TILE], std::size_t(columns));
        } else {
            std::memset(out + x, 0, std::size_t(columns));
        }
    }
}

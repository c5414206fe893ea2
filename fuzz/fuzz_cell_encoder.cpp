// The text cells for any screen, terminal size and picture: the layout fits
// the terminal and never has more dots than the screen pixels; every dot is
// what the pixels it covers, read plainly row by row, give; and the bytes,
// played on a model terminal, draw exactly those cells on black, first whole
// and then as changes, and write nothing outside the picture.
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/displays/cell_encoder.h"

namespace {

// A vector kept from one input to the next, `size` zeros: through
// assign, traced, that was most of a tenth of a run.
template <typename T>
NO_COVERAGE void zero(std::vector<T>& v, std::size_t size) {
    v.resize(size);
    if (size != 0) std::memset(v.data(), 0, sizeof(T) * size);
}

// The pixels that dot i of `dots` across covers: from i * pixels / dots up
// to (i + 1) * pixels / dots, and at least one.
struct Span {
    int first, end;
};
NO_COVERAGE Span span_of_dot(int i, int dots, int pixels) {
    const int first = int(std::int64_t{i} * pixels / dots);
    return {first, std::max(int(std::int64_t{i + 1} * pixels / dots), first + 1)};
}

// Along one side, the dots whose spans hold each pixel: consecutive, from
// first to last, none where last < first.
struct Covering {
    int first = 0, last = -1;
};
NO_COVERAGE std::vector<Covering> covering(int dots, int pixels) {
    std::vector<Covering> of_pixel(static_cast<std::size_t>(pixels));
    for (int i = 0; i < dots; ++i) {
        const Span span = span_of_dot(i, dots, pixels);
        for (int p = span.first; p < span.end && p < pixels; ++p) {
            if (of_pixel[p].last < of_pixel[p].first) of_pixel[p].first = i;
            of_pixel[p].last = i;
        }
    }
    return of_pixel;
}

// Each lit pixel, found by reading the pixels row by row, lights the dots
// whose spans hold it, and a cell takes the strongest colour among its
// dots' pixels. Not traced for coverage: the reference's branches guide
// nothing, and tracing them is most of the time.
NO_COVERAGE const CellGrid& scanned(const Framebuffer& fb, const CellLayout& l) {
    static std::vector<std::uint8_t> pixels;
    copy_pixels(fb, pixels);
    // Background loses to everything, white to any other colour.
    static const auto RANK = [] {
        std::array<int, 256> rank{};
        for (int c = 0; c < 256; ++c) rank[c] = c == 0 ? 0 : c == 15 ? 1 : 2 + c;
        return rank;
    }();
    static const std::uint8_t BITS[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    // Kept from one input to the next, as the pixels are: fresh memory for
    // each was a page fault for every page.
    static CellGrid cells;
    zero(cells, std::size_t(l.columns) * l.rows);
    if (l.dot_width <= 0 || l.dot_height <= 0) return cells;
    const std::vector<Covering> xs = covering(l.dot_width, fb.width);
    const std::vector<Covering> ys = covering(l.dot_height, fb.height);
    for (int y = 0; y < fb.height; ++y) {
        const std::uint8_t* row = &pixels[std::size_t(y) * fb.width];
        for (int x = 0; x < fb.width; ++x) {
            // Eight pixels of background at a time: the pictures are mostly
            // background.
            std::uint64_t eight = 0;
            if (x % 8 == 0 && x + 8 <= fb.width) std::memcpy(&eight, row + x, 8);
            if (x % 8 == 0 && x + 8 <= fb.width && eight == 0) {
                x += 7;
                continue;
            }
            const std::uint8_t p = row[x];
            if (p == 0) continue;
            for (int dy = ys[y].first; dy <= ys[y].last; ++dy)
                for (int dx = xs[x].first; dx <= xs[x].last; ++dx) {
                    Cell& cell = cells[std::size_t(dy / 4) * l.columns + dx / 2];
                    cell.dots |= BITS[dy % 4][dx % 2];
                    if (RANK[p] > RANK[cell.colour]) cell.colour = p;
                }
        }
    }
    return cells;
}

// The SGR foreground of each palette colour: the terminal numbers its
// colours red before blue.
constexpr int SGR_OF[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

// A glyph of up to three bytes and its length in one number: a cell holds
// one character, and a string for each of tens of thousands of cells was
// most of a run.
NO_COVERAGE std::uint32_t packed_glyph(const char* bytes, std::size_t length) {
    FUZZ_CHECK(length >= 1 && length <= 3);
    std::uint32_t packed = std::uint32_t(length) << 24;
    for (std::size_t i = 0; i < length; ++i)
        packed |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return packed;
}

// All zeros until written.
struct ModelCell {
    std::uint32_t glyph;
    std::uint8_t fg;
    bool black;
};

// The cells of the model, kept from one input to the next: a fresh
// allocation of the largest picture's was a page fault for every page.
std::vector<ModelCell>& model_cells() {
    static std::vector<ModelCell> cells;
    return cells;
}

// A terminal that knows cursor placement, cursor forward, SGR and UTF-8,
// holding only the picture's cells. Its branches guide nothing: not traced
// for coverage.
struct ModelTerminal {
    const CellLayout& l;
    std::vector<ModelCell>& cells = model_cells();
    std::vector<std::uint8_t> rows_written;  // by the last play
    long long row = 0, column = 0;
    int fg = 39;
    bool black = false;

    explicit ModelTerminal(const CellLayout& layout) : l(layout) {
        zero(cells, std::size_t(layout.columns) * layout.rows);
    }

    NO_COVERAGE static int number(const std::string& s, std::size_t& at) {
        long long n = 0;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9')
            n = std::min(n * 10 + (s[at++] - '0'), 1LL << 40);
        return int(std::min(n, (1LL << 31) - 1));
    }

    NO_COVERAGE void play(const std::string& s) {
        zero(rows_written, std::size_t(l.rows));
        for (std::size_t at = 0; at < s.size();) {
            if (s[at] == '\x1b') {
                FUZZ_CHECK(at + 1 < s.size() && s[at + 1] == '[');
                at += 2;
                std::vector<int> params{number(s, at)};
                while (at < s.size() && s[at] == ';') {
                    ++at;
                    params.push_back(number(s, at));
                }
                FUZZ_CHECK(at < s.size());
                const char final = s[at++];
                if (final == 'H') {
                    FUZZ_CHECK(params.size() == 2);
                    row = params[0] - 1LL;
                    column = params[1] - 1LL;
                } else if (final == 'C') {
                    FUZZ_CHECK(params.size() == 1 && params[0] >= 1);
                    column += params[0];
                } else if (final == 'm') {
                    for (int p : params) {
                        if (p == 0)
                            fg = 39, black = false;
                        else if (p == 40)
                            black = true;
                        else {
                            FUZZ_CHECK((p >= 30 && p <= 37) || (p >= 90 && p <= 97));
                            fg = p;
                        }
                    }
                } else {
                    FUZZ_CHECK(false);
                }
                continue;
            }
            const auto lead = static_cast<unsigned char>(s[at]);
            FUZZ_CHECK(lead >= 0x20 && lead != 0x7F);
            // A run of plain characters, as most of the bytes are, at once.
            std::size_t plain = 0;
            while (at + plain < s.size() && s[at + plain] >= 0x20 && s[at + plain] < 0x7F) ++plain;
            if (plain > 1) {
                const long long r = row - l.top, c = column - l.left;
                FUZZ_CHECK(r >= 0 && r < l.rows && c >= 0 && c + (long long)plain <= l.columns);
                ModelCell* run = &cells[std::size_t(r) * l.columns + std::size_t(c)];
                for (std::size_t i = 0; i < plain; ++i)
                    run[i] = {std::uint32_t{1} << 24 | static_cast<unsigned char>(s[at + i]),
                              std::uint8_t(fg), black};
                rows_written[std::size_t(r)] = 1;
                at += plain;
                column += (long long)plain;
                continue;
            }
            const std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 3 : 0;
            FUZZ_CHECK(length > 0 && at + length <= s.size());
            const long long r = row - l.top, c = column - l.left;
            FUZZ_CHECK(r >= 0 && r < l.rows && c >= 0 && c < l.columns);
            ModelCell& cell = cells[std::size_t(r) * l.columns + std::size_t(c)];
            cell.glyph = packed_glyph(s.data() + at, length);
            cell.fg = std::uint8_t(fg);
            cell.black = black;
            rows_written[std::size_t(r)] = 1;
            at += length;
            ++column;
        }
        // Colours are left as the terminal had them.
        FUZZ_CHECK(fg == 39 && !black);
    }

    // The model shows the grid. After a play of the changes from `before`,
    // which the model was found to show, a row the play did not touch and
    // that did not change is passed over: it holds what it held. The glyph
    // is asked once for each kind of cell: a picture has few, and most of
    // its cells are blank.
    NO_COVERAGE void expect(const CellGrid& grid, CellCharset charset,
                            const CellGrid* before = nullptr) const {
        std::array<std::uint32_t, 256 * 16> glyphs{};  // 0 until asked
        const std::size_t columns = std::size_t(l.columns);
        for (std::size_t r = 0; r < std::size_t(l.rows); ++r) {
            const std::size_t start = r * columns;
            if (before && !rows_written[r] &&
                std::memcmp(&grid[start], &(*before)[start], sizeof(Cell) * columns) == 0)
                continue;
            for (std::size_t i = start; i < start + columns; ++i) {
                const ModelCell& cell = cells[i];
                FUZZ_CHECK(cell.black);
                FUZZ_CHECK(grid[i].colour < 16);
                std::uint32_t& glyph = glyphs[std::size_t(grid[i].dots) * 16 + grid[i].colour];
                if (glyph == 0) {
                    const std::string text = cell_glyph(grid[i], charset);
                    glyph = packed_glyph(text.data(), text.size());
                }
                FUZZ_CHECK(cell.glyph == glyph);
                if (grid[i].dots != 0) FUZZ_CHECK(cell.fg == SGR_OF[grid[i].colour & 15]);
            }
        }
    }
};

// Compared as bytes: element by element, traced, the comparisons of the
// largest grids were a tenth of a run.
NO_COVERAGE bool same(const CellGrid& a, const CellGrid& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), sizeof(Cell) * a.size()) == 0);
}

void draw(Framebuffer& fb, FuzzInput& input, int count) {
    for (int i = 0; i < count && !input.empty(); ++i) {
        const int x = input.take<std::uint16_t>() % fb.width;
        const int y = input.take<std::uint16_t>() % fb.height;
        fb.set(x, y, input.take<std::uint8_t>() & 15);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const MappedFramebuffer fb = map_blank_framebuffer();
    FUZZ_CHECK(fb != nullptr);
    fb->width = 1 + input.take<std::uint16_t>() % Framebuffer::MAX_WIDTH;
    fb->height = 1 + input.take<std::uint16_t>() % Framebuffer::MAX_HEIGHT;
    const auto columns = input.take<std::int32_t>();
    const auto rows = input.take<std::int32_t>();
    const CellCharset charset = CellCharset(input.take<std::uint8_t>() % 3);

    const CellLayout l = lay_out_cells(columns, rows);
    FUZZ_CHECK(l.dot_width * 3 == l.dot_height * 4);
    FUZZ_CHECK(l.dot_width <= Framebuffer::MAX_WIDTH && l.dot_height <= Framebuffer::MAX_HEIGHT);
    FUZZ_CHECK(l.columns == (l.dot_width + 1) / 2 && l.rows == (l.dot_height + 3) / 4);
    FUZZ_CHECK(l.left >= 0 && l.top >= 0);
    FUZZ_CHECK(std::int64_t{l.left} + l.columns <= std::max(columns, 0));
    FUZZ_CHECK(std::int64_t{l.top} + l.rows <= std::max(std::int64_t{rows} - 2, std::int64_t{0}));

    draw(*fb, input, input.take<std::uint8_t>());
    const CellGrid first = encode_cells(*fb, l);
    FUZZ_CHECK(same(first, scanned(*fb, l)));
    ModelTerminal terminal(l);
    terminal.play(encode_changes({}, first, l, charset));
    terminal.expect(first, charset);

    draw(*fb, input, 64);
    const CellGrid second = encode_cells(*fb, l);
    FUZZ_CHECK(same(second, scanned(*fb, l)));
    const std::string changes = encode_changes(first, second, l, charset);
    FUZZ_CHECK(changes.empty() == same(first, second));
    terminal.play(changes);
    terminal.expect(second, charset, &first);
    return 0;
}

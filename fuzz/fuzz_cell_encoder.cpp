// The text cells for any screen, terminal size and picture: the layout fits
// the terminal and never has more dots than the screen pixels; every dot is
// what a plain scan of the pixels it covers gives; and the bytes, played on
// a model terminal, draw exactly those cells on black, first whole and then
// as changes, and write nothing outside the picture.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/displays/cell_encoder.h"

namespace {

// Dot by dot over the pixels each covers, the pixels read row by row first.
// Not traced for coverage: the reference's branches guide nothing, and
// tracing them is most of the time.
NO_COVERAGE CellGrid scanned(const Framebuffer& fb, const CellLayout& l) {
    const std::vector<std::uint8_t> pixels = pixels_of(fb);
    // Background loses to everything, white to any other colour.
    static const auto RANK = [] {
        std::array<int, 256> rank{};
        for (int c = 0; c < 256; ++c) rank[c] = c == 0 ? 0 : c == 15 ? 1 : 2 + c;
        return rank;
    }();
    CellGrid cells(std::size_t(l.columns) * l.rows);
    static const std::uint8_t BITS[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    for (int dy = 0; dy < l.dot_height; ++dy) {
        const int y0 = int(std::int64_t{dy} * fb.height / l.dot_height);
        const int y1 = std::max(int(std::int64_t{dy + 1} * fb.height / l.dot_height), y0 + 1);
        for (int dx = 0; dx < l.dot_width; ++dx) {
            const int x0 = int(std::int64_t{dx} * fb.width / l.dot_width);
            const int x1 = std::max(int(std::int64_t{dx + 1} * fb.width / l.dot_width), x0 + 1);
            std::uint8_t best = 0;
            for (int y = y0; y < y1 && y < fb.height; ++y)
                for (int x = x0; x < x1 && x < fb.width; ++x) {
                    const std::uint8_t p = pixels[std::size_t(y) * fb.width + x];
                    if (RANK[p] > RANK[best]) best = p;
                }
            if (best == 0) continue;
            Cell& cell = cells[std::size_t(dy / 4) * l.columns + dx / 2];
            cell.dots |= BITS[dy % 4][dx % 2];
            if (RANK[best] > RANK[cell.colour]) cell.colour = best;
        }
    }
    return cells;
}

// The SGR foreground of each palette colour: the terminal numbers its
// colours red before blue.
constexpr int SGR_OF[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

struct ModelCell {
    std::string glyph;
    int fg = 39;
    bool black = false;
};

// A terminal that knows cursor placement, cursor forward, SGR and UTF-8,
// holding only the picture's cells. Its branches guide nothing: not traced
// for coverage.
struct ModelTerminal {
    const CellLayout& l;
    std::vector<ModelCell> cells;
    long long row = 0, column = 0;
    int fg = 39;
    bool black = false;

    explicit ModelTerminal(const CellLayout& layout)
        : l(layout), cells(std::size_t(layout.columns) * layout.rows) {}

    NO_COVERAGE static int number(const std::string& s, std::size_t& at) {
        long long n = 0;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9')
            n = std::min(n * 10 + (s[at++] - '0'), 1LL << 40);
        return int(std::min(n, (1LL << 31) - 1));
    }

    NO_COVERAGE void play(const std::string& s) {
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
            const std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 3 : 0;
            FUZZ_CHECK(length > 0 && at + length <= s.size());
            const long long r = row - l.top, c = column - l.left;
            FUZZ_CHECK(r >= 0 && r < l.rows && c >= 0 && c < l.columns);
            ModelCell& cell = cells[std::size_t(r) * l.columns + std::size_t(c)];
            cell.glyph = s.substr(at, length);
            cell.fg = fg;
            cell.black = black;
            at += length;
            ++column;
        }
        // Colours are left as the terminal had them.
        FUZZ_CHECK(fg == 39 && !black);
    }

    NO_COVERAGE void expect(const CellGrid& grid, CellCharset charset) const {
        for (std::size_t i = 0; i < grid.size(); ++i) {
            FUZZ_CHECK(cells[i].black);
            FUZZ_CHECK(cells[i].glyph == cell_glyph(grid[i], charset));
            if (grid[i].dots != 0) FUZZ_CHECK(cells[i].fg == SGR_OF[grid[i].colour & 15]);
        }
    }
};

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
    FUZZ_CHECK(first == scanned(*fb, l));
    ModelTerminal terminal(l);
    terminal.play(encode_changes({}, first, l, charset));
    terminal.expect(first, charset);

    draw(*fb, input, 64);
    const CellGrid second = encode_cells(*fb, l);
    FUZZ_CHECK(second == scanned(*fb, l));
    const std::string changes = encode_changes(first, second, l, charset);
    FUZZ_CHECK(changes.empty() == (first == second));
    terminal.play(changes);
    terminal.expect(second, charset);
    return 0;
}

#include "platform/displays/sixel_encoder.h"

#include <algorithm>
#include <array>

namespace {

constexpr int BAND_ROWS = 6;
constexpr char SIXEL_BASE = '?';  // a sixel with no pixel set
// A repeat introducer and its count cost more than the plain characters
// below this length.
constexpr int SHORTEST_CODED_RUN = 4;

int percent(std::uint8_t level) {
    return (level * 100 + 127) / 255;
}

void append_number(std::string& out, int n) {
    out += std::to_string(n);
}

void append_run(std::string& out, char sixel, int length) {
    if (length >= SHORTEST_CODED_RUN) {
        out += '!';
        append_number(out, length);
        out += sixel;
    } else {
        out.append(std::size_t(length), sixel);
    }
}

// One colour's sixels across a band, from the left edge to its last pixel.
void append_colour_row(std::string& out, const std::vector<std::uint8_t>& bits, int last) {
    int x = 0;
    while (x <= last) {
        std::uint8_t b = bits[std::size_t(x)];
        int end = x + 1;
        while (end <= last && bits[std::size_t(end)] == b) ++end;
        append_run(out, char(SIXEL_BASE + b), end - x);
        x = end;
    }
}

}  // namespace

std::string encode_sixel(const ScaledPicture& picture, const Rgb palette[16]) {
    std::array<bool, 16> used{};
    for (std::uint8_t colour : picture.pixels) used[colour & 15] = true;
    used[0] = true;

    // P2 = 0 fills the raster area with register 0 first, so only lit
    // pixels are sent.
    std::string out = "\x1bPq\"1;1;";
    append_number(out, picture.width);
    out += ';';
    append_number(out, picture.height);
    for (int c = 0; c < 16; ++c) {
        if (!used[std::size_t(c)]) continue;
        out += '#';
        append_number(out, c);
        out += ";2;";
        append_number(out, percent(palette[c].r));
        out += ';';
        append_number(out, percent(palette[c].g));
        out += ';';
        append_number(out, percent(palette[c].b));
    }

    std::vector<std::uint8_t> bits[16];
    for (auto& row : bits) row.resize(std::size_t(picture.width));
    for (int top = 0; top < picture.height; top += BAND_ROWS) {
        std::array<int, 16> last;
        last.fill(-1);
        for (auto& row : bits) std::fill(row.begin(), row.end(), 0);
        for (int dy = 0; dy < BAND_ROWS && top + dy < picture.height; ++dy) {
            for (int x = 0; x < picture.width; ++x) {
                std::uint8_t colour = picture.at(x, top + dy) & 15;
                if (colour == 0) continue;
                bits[colour][std::size_t(x)] |= std::uint8_t(1u << dy);
                last[colour] = std::max(last[colour], x);
            }
        }
        bool first = true;
        for (int c = 1; c < 16; ++c) {
            if (last[std::size_t(c)] < 0) continue;
            if (!first) out += '$';
            first = false;
            out += '#';
            append_number(out, c);
            append_colour_row(out, bits[c], last[std::size_t(c)]);
        }
        if (top + BAND_ROWS < picture.height) out += '-';
    }
    out += "\x1b\\";
    return out;
}

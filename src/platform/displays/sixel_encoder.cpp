#include "platform/displays/sixel_encoder.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int BAND_ROWS = 6;
constexpr char SIXEL_BASE = '?';  // a sixel with no pixel set

int percent(std::uint8_t level) {
    return (level * 100 + 127) / 255;
}

int digits(int n) {
    int count = 1;
    while (n >= 10) n /= 10, ++count;
    return count;
}

// A run goes out as a repeat ("!", its length, the sixel) wherever that is
// shorter than the sixels themselves.
void append_run(std::string& out, char sixel, int length) {
    if (2 + digits(length) < length) {
        out += '!';
        out += std::to_string(length);
        out += sixel;
    } else {
        out.append(std::size_t(length), sixel);
    }
}

// One colour's sixels across a band, from the left edge to its last pixel.
void append_colour_row(std::string& out, const std::uint8_t* bits, int last) {
    int x = 0;
    while (x <= last) {
        std::uint8_t b = bits[x];
        int end = x + 1;
        while (end <= last && bits[end] == b) ++end;
        append_run(out, char(SIXEL_BASE + b), end - x);
        x = end;
    }
}

}  // namespace

std::string encode_sixel(const Framebuffer& picture, const Rgb palette[16]) {
    std::array<bool, 16> used{};
    used[0] = true;
    picture.for_each_lit([&](int, int, std::uint8_t colour) { used[colour & 15] = true; });

    std::string out =
        "\x1bPq\"1;1;" + std::to_string(picture.width) + ';' + std::to_string(picture.height);
    // Registers are numbered in the order of the colours used, so that the
    // few colours of a plot are chosen with one digit.
    std::array<std::string, 16> chosen;
    int registers = 0;
    for (int c = 0; c < 16; ++c) {
        if (!used[std::size_t(c)]) continue;
        chosen[std::size_t(c)] = '#' + std::to_string(registers++);
        out += chosen[std::size_t(c)] + ";2;" + std::to_string(percent(palette[c].r)) + ';' +
               std::to_string(percent(palette[c].g)) + ';' + std::to_string(percent(palette[c].b));
    }

    // Colour 0 is drawn too, over the whole band first and the lit pixels
    // over it, so that no terminal fills the image with a background of its
    // own. The colour chosen last in a band stays chosen in the next.
    std::vector<std::uint8_t> bits(std::size_t(16) * picture.width);
    int current = -1;
    for (int top = 0; top < picture.height; top += BAND_ROWS) {
        const int band_rows = std::min(BAND_ROWS, picture.height - top);
        std::array<int, 16> last;
        last.fill(-1);
        picture.for_each_lit_in_rows(top, top + band_rows, [&](int x, int y, std::uint8_t lit) {
            const int colour = lit & 15;
            if (colour == 0) return;
            bits[std::size_t(colour) * picture.width + x] |= std::uint8_t(1u << (y - top));
            last[std::size_t(colour)] = std::max(last[std::size_t(colour)], x);
        });
        if (current != 0) out += "#0";
        append_run(out, char(SIXEL_BASE + (1 << band_rows) - 1), picture.width);
        current = 0;
        for (int c = 1; c < 16; ++c) {
            if (last[std::size_t(c)] < 0) continue;
            std::uint8_t* row = &bits[std::size_t(c) * picture.width];
            out += '$' + chosen[std::size_t(c)];
            append_colour_row(out, row, last[std::size_t(c)]);
            std::fill(row, row + last[std::size_t(c)] + 1, 0);
            current = c;
        }
        if (top + BAND_ROWS < picture.height) out += '-';
    }
    out += "\x1b\\";
    return out;
}

/*
 * Supplies the expected locus picture and turns encoded pictures back into pixels for comparison.
 * locus_picture draws the axes and then the points that sample_pixel computes from the response
 * formula. render_svg goes through a temporary file and an external converter into decode_png,
 * while decode_sixel_rgb looks up the registers that decode_sixel collected. Decoding failures are
 * reported through the returned image, not by exceptions, so callers should check its size or, for
 * sixel, its complete flag.
 */
#include "support/pictures.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

// The order matters: locus_picture stores indices into it, 15 for the white axes and 2 for the
// green points.
const Rgb TEST_PALETTE[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace {

// Where the axes cross: 50 pixels in from the left and from the bottom.
constexpr int ORIGIN_X = 50;
int origin_y(int height) {
    return height - 1 - 50;
}

}  // namespace

std::unique_ptr<Framebuffer> locus_picture(int width, int height, bool with_points) {
    auto fb = std::make_unique<Framebuffer>();
    fb->width = width;
    fb->height = height;
    const int axis_y = origin_y(height);
    // Each axis runs 10 pixels past the crossing. At height 480 the crossing is (50, 429), so this
    // one starts at x = 40 and the vertical one ends at y = 439.
    for (int x = ORIGIN_X - 10; x < width; ++x) fb->set(x, axis_y, 15);
    for (int y = 0; y <= axis_y + 10 && y < height; ++y) fb->set(ORIGIN_X, y, 15);
    // Points come after the axes, so a point that falls on an axis replaces its colour.
    for (int k = 1; with_points && k <= 500; ++k) {
        const auto [x, y] = sample_pixel(k, height);
        if (x >= 0 && x < width && y >= 0 && y < height) fb->set(x, y, 2);
    }
    return fb;
}

// One unit is 300 pixels and rows count downwards, hence the subtraction for y. At 159 Hz w is
// about 0.999, both parts are about 0.5, and the point lands at (200, 279) for height 480.
SamplePixel sample_pixel(int hertz, int height) {
    double w = 2 * M_PI * hertz * 1e-3;  // RC = 1 ms
    double re = w * w / (1 + w * w);
    double im = w / (1 + w * w);
    return {ORIGIN_X + int(std::nearbyint(300 * re)),
            origin_y(height) - int(std::nearbyint(300 * im))};
}

RgbImage decode_png(const std::string& png) {
    RgbImage image;
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&reader, png.data(), png.size())) return image;
    // The format must be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    reader.format = PNG_FORMAT_RGB;
    image.rgb.resize(PNG_IMAGE_SIZE(reader));
    if (!png_image_finish_read(&reader, nullptr, image.rgb.data(), 0, nullptr)) {
        image.rgb.clear();
        return image;
    }
    // The size is filled in only after the pixels were read, so a failed decode stays 0 by 0.
    image.width = int(reader.width);
    image.height = int(reader.height);
    return image;
}

RgbImage render_svg(const std::string& svg) {
    const TempDir dir;  // of its own: other runs of the tests may be going on
    const std::string in = dir.file("picture.svg");
    const std::string out = dir.file("picture.png");
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // converter opens it.
    std::ofstream(in, std::ios::binary) << svg;
    if (std::system(("rsvg-convert -o " + out + " " + in).c_str()) != 0) return {};
    return decode_png(read_file(out));
}

namespace {

// The decimal number at `at`, moving past it; 0 when there is none.
int sixel_number(std::string_view s, std::size_t& at) {
    long long n = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        // The cap keeps a long run of digits from overflowing; the remaining digits are still
        // consumed.
        n = std::min(n * 10 + (s[at] - '0'), 1LL << 30);
        ++at;
    }
    return int(n);
}

}  // namespace

SixelImage decode_sixel(std::string_view s) {
    SixelImage image;
    std::size_t at = 0;
    if (s.substr(0, 2) != "\x1bP") return image;
    at = s.find('q', 2);
    if (at == std::string_view::npos) return image;
    ++at;
    int x = 0, y = 0, current = 0;
    // Bit 0 is the top pixel of the six-row band. x advances even for blank or outside columns, so
    // later sixels keep their place.
    auto paint = [&](int bits, int count) {
        for (int i = 0; i < count; ++i, ++x) {
            for (int b = 0; b < 6; ++b) {
                if (!(bits & (1 << b))) continue;
                if (x >= image.width || y + b >= image.height) {
                    image.outside = true;
                    continue;
                }
                image.painted[std::size_t(y + b) * image.width + x] = current;
            }
        }
    };
    while (at < s.size()) {
        const char c = s[at++];
        if (c == '\x1b') {
            // The terminator must be the last two bytes; trailing data, an unknown byte or a
            // missing terminator leaves complete false.
            image.complete = at < s.size() && s[at] == '\\' && at + 1 == s.size();
            return image;
        }
        if (c == '"') {
            // Only the last two of the four values, width and height, are used. Until they arrive
            // the size is 0 by 0, so any painted pixel counts as outside.
            int values[4] = {};
            for (int i = 0; i < 4; ++i) {
                values[i] = sixel_number(s, at);
                if (i < 3 && (at >= s.size() || s[at++] != ';')) return image;
            }
            image.width = values[2];
            image.height = values[3];
            image.painted.assign(std::size_t(image.width) * image.height, -1);
        } else if (c == '#') {
            current = sixel_number(s, at);
            // A number alone selects a register; with parameters it also defines it. Only colour
            // space 2, RGB in percent, is accepted.
            if (at < s.size() && s[at] == ';') {
                int values[4] = {};
                for (int i = 0; i < 4; ++i) {
                    if (at >= s.size() || s[at++] != ';') return image;
                    values[i] = sixel_number(s, at);
                }
                if (values[0] != 2) return image;
                // Adding 50 rounds to the nearest level: 33 percent gives 8465 / 100 = 84.
                auto level = [](int percent) { return std::uint8_t((percent * 255 + 50) / 100); };
                image.registers[current] = {level(values[1]), level(values[2]), level(values[3])};
            }
        } else if (c == '!') {
            const int count = sixel_number(s, at);
            if (at >= s.size() || s[at] < '?' || s[at] > '~') return image;
            paint(s[at++] - '?', count);
        } else if (c == '$') {
            // Returns to the left edge of the same band, so another colour can be laid over it;
            // '-' moves on to the next band.
            x = 0;
        } else if (c == '-') {
            x = 0;
            y += 6;
        } else if (c >= '?' && c <= '~') {
            paint(c - '?', 1);
        } else {
            return image;
        }
    }
    return image;
}

RgbImage decode_sixel_rgb(std::string_view sixel) {
    const SixelImage bands = decode_sixel(sixel);
    RgbImage image;
    image.width = bands.width;
    image.height = bands.height;
    image.rgb.reserve(bands.painted.size() * 3);
    for (const int colour : bands.painted) {
        // Register numbers are never negative, so -1 finds nothing. A register painted with but
        // never defined also turns black.
        const auto it = bands.registers.find(colour);
        const Rgb c = it == bands.registers.end() ? Rgb{0, 0, 0} : it->second;
        image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
    }
    return image;
}

// The expected picture, and the decoders that read pictures back, for every
// test that looks at what the program shows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/displays/display.h"
#include "support/files.h"

// The 16-colour palette the tests encode with: the usual EGA levels.
extern const Rgb TEST_PALETTE[16];

// The program's picture for the range 0..500 Hz on a width x height screen,
// worked out apart from the program (in double precision, straight from
// H = jx / (1 + jx), entry k at k Hz): both axes in white and the 500
// points in green; without the points, the screen as the axes leave it. No
// product lies within 5e-4 of a rounding boundary, so double precision
// places every point where the program's extended arithmetic does.
std::unique_ptr<Framebuffer> locus_picture(int width = 640, int height = 480,
                                           bool with_points = true);

struct SamplePixel {
    int x;
    int y;
};

// Where that picture puts the point of the sample at hertz Hz (entry k of
// 0..500 Hz is at k Hz) on a screen height pixels high.
SamplePixel sample_pixel(int hertz, int height = 480);

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // three bytes a pixel, row after row
    Rgb at(int x, int y) const {
        const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// Decoded by libpng; an empty image when the bytes are no PNG.
RgbImage decode_png(const std::string& png);
// The SVG as librsvg draws it at its own size; an empty image when it could
// not.
RgbImage render_svg(const std::string& svg);

// A sixel image as the bands paint it: the register each pixel was last
// painted with, -1 for one never painted, in the raster size the image
// declares.
struct SixelImage {
    int width = 0;
    int height = 0;
    std::vector<int> painted;
    std::map<int, Rgb> registers;  // as defined, in 0..255 levels
    bool outside = false;          // a sixel painted beyond the declared size
    bool complete = false;         // ended by the string terminator, all of it understood
    int at(int x, int y) const { return painted[std::size_t(y) * width + x]; }
};

SixelImage decode_sixel(std::string_view sixel);
// The same as colours; a pixel never painted is black.
RgbImage decode_sixel_rgb(std::string_view sixel);

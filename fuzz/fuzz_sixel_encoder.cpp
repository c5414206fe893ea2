// The sixel encoder for any picture and palette: decoded back, the image has
// the picture's size, paints every pixel, none outside, each in the palette
// colour of its index.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/displays/sixel_encoder.h"
#include "support/pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    Rgb palette[16];
    for (Rgb& c : palette)
        c = {input.take<std::uint8_t>(), input.take<std::uint8_t>(), input.take<std::uint8_t>()};
    ScaledPicture picture;
    picture.width = 1 + input.take<std::uint16_t>() % 640;
    picture.height = 1 + input.take<std::uint16_t>() % 480;
    picture.pixels.assign(std::size_t(picture.width) * picture.height, 0);
    // Runs along a row, so that long repeats come up as well as single pixels.
    while (!input.empty()) {
        const std::size_t at = input.take<std::uint32_t>() % picture.pixels.size();
        const int length = 1 + input.take<std::uint8_t>() % 200;
        const std::uint8_t colour = input.take<std::uint8_t>();
        for (std::size_t i = at; i < picture.pixels.size() && i < at + length; ++i)
            picture.pixels[i] = colour & 15;
    }

    const SixelImage image = decode_sixel(encode_sixel(picture, palette));
    FUZZ_CHECK(image.complete && !image.outside);
    FUZZ_CHECK(image.width == picture.width && image.height == picture.height);
    // Which palette colours each register shows; sixel colours travel as
    // percentages.
    bool shows[256][16] = {};
    for (auto [reg, got] : image.registers) {
        FUZZ_CHECK(reg >= 0 && reg < 256);
        for (int c = 0; c < 16; ++c) {
            const Rgb want = palette[c];
            shows[reg][c] = std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 &&
                            std::abs(got.b - want.b) <= 2;
        }
    }
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int reg = image.at(x, y);
            FUZZ_CHECK(reg >= 0 && reg < 256 && shows[reg][picture.at(x, y)]);
        }
    }
    return 0;
}

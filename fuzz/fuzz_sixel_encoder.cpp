// The sixel encoder for any picture and palette: decoded back, the image has
// the picture's size, paints every pixel, none outside, each in the palette
// colour of its index.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/displays/sixel_encoder.h"
#include "support/pictures.h"

namespace {

// Not traced for coverage: a loop over every pixel, guiding nothing.
NO_COVERAGE void check_pixels(const SixelImage& image, const std::vector<std::uint8_t>& picture,
                              const bool (&shows)[256][16]) {
    FUZZ_CHECK(image.painted.size() == picture.size());
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const int reg = image.painted[i];
        FUZZ_CHECK(picture[i] < 16);
        FUZZ_CHECK(reg >= 0 && reg < 256 && shows[reg][picture[i]]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const TakenPicture taken = take_picture(input);
    Framebuffer& picture = taken.picture();
    take_pixels(input, picture);

    const SixelImage image = decode_sixel(encode_sixel(picture, taken.palette));
    FUZZ_CHECK(image.complete && !image.outside);
    FUZZ_CHECK(image.width == picture.width && image.height == picture.height);
    // Which palette colours each register shows; sixel colours travel as
    // percentages.
    bool shows[256][16] = {};
    for (auto [reg, got] : image.registers) {
        FUZZ_CHECK(reg >= 0 && reg < 256);
        for (int c = 0; c < 16; ++c) {
            const Rgb want = taken.palette[c];
            shows[reg][c] = std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 &&
                            std::abs(got.b - want.b) <= 2;
        }
    }
    check_pixels(image, pixels_of(picture), shows);
    return 0;
}

// The kitty encoder for any picture, palette and padding: the commands carry
// the PNG in base64 chunks of at most 4096, and libpng decodes it to the
// picture, padded with colour 0.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/displays/kitty_encoder.h"
#include "platform/displays/png_encoder.h"
#include "support/pictures.h"

namespace {

int digit_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string unbase64(const std::string& text) {
    FUZZ_CHECK(text.size() % 4 == 0);
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    std::size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        FUZZ_CHECK(padding == 0);
        const int v = digit_value(c);
        FUZZ_CHECK(v >= 0);
        bits = bits << 6 | std::uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    FUZZ_CHECK(padding <= 2);
    return out;
}

// Every pixel of the image the picture's colour, colour 0 beyond it. Not
// traced for coverage: a loop over every pixel, guiding nothing.
NO_COVERAGE void check_pixels(const RgbImage& image, int picture_width,
                              const std::vector<std::uint8_t>& picture, const Rgb (&palette)[16]) {
    const int picture_height = int(picture.size()) / picture_width;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t colour = x < picture_width && y < picture_height
                                            ? picture[std::size_t(y) * picture_width + x]
                                            : 0;
            FUZZ_CHECK(colour < 16);
            const Rgb want = palette[colour];
            const std::uint8_t* got = &image.rgb[(std::size_t(y) * image.width + x) * 3];
            FUZZ_CHECK(got[0] == want.r && got[1] == want.g && got[2] == want.b);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const TakenPicture taken = take_picture(input);
    Framebuffer& picture = taken.picture();
    const int width = picture.width + input.take<std::uint8_t>() % 64;
    const int height = picture.height + input.take<std::uint8_t>() % 64;
    take_pixels(input, picture);

    const std::string png = encode_png(picture, taken.palette, width, height);
    const std::string commands = kitty_show(png, 7, 3, 2);
    std::string payload;
    bool last = false;
    for (std::size_t at = 0; at < commands.size();) {
        FUZZ_CHECK(!last);
        FUZZ_CHECK(commands.compare(at, 3, "\x1b_G") == 0);
        const std::size_t end = commands.find("\x1b\\", at);
        FUZZ_CHECK(end != std::string::npos);
        const std::string body = commands.substr(at + 3, end - at - 3);
        const std::size_t semicolon = body.find(';');
        FUZZ_CHECK(semicolon != std::string::npos);
        const std::string control = body.substr(0, semicolon);
        const std::string chunk = body.substr(semicolon + 1);
        FUZZ_CHECK(chunk.size() <= KITTY_CHUNK && !chunk.empty());
        FUZZ_CHECK((at == 0) == (control.rfind("a=T,f=100,C=1,i=7,c=3,r=2,", 0) == 0));
        last = control.size() >= 3 && control.compare(control.size() - 3, 3, "m=0") == 0;
        FUZZ_CHECK(last || control.compare(control.size() - 3, 3, "m=1") == 0);
        payload += chunk;
        at = end + 2;
    }
    FUZZ_CHECK(last);
    FUZZ_CHECK(unbase64(payload) == png);

    const RgbImage image = decode_png(png);
    FUZZ_CHECK(image.width == width && image.height == height);
    check_pixels(image, picture.width, pixels_of(picture), taken.palette);
    return 0;
}

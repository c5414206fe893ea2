// The sixel and kitty encoders, checked by decoding what they produce.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/displays/kitty_encoder.h"
#include "platform/displays/picture_layout.h"
#include "platform/displays/png_encoder.h"
#include "platform/displays/sixel_encoder.h"
#include "platform/displays/svg_encoder.h"
#include "support/pictures.h"

namespace {

std::unique_ptr<Framebuffer> random_picture(int width, int height, unsigned seed) {
    auto fb = std::make_unique<Framebuffer>();
    fb->width = width;
    fb->height = height;
    std::mt19937 random(seed);
    // Mostly background, with runs and single pixels of every colour: sparse
    // like a plot.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned r = random() % 100;
            fb->set(x, y, r < 97 ? 0 : std::uint8_t(random() % 16));
        }
        if (y % 7 == 0)
            for (int x = 0; x < width / 2; ++x) fb->set(x, y, std::uint8_t(y % 16));
    }
    return fb;
}

// The palette entry nearest to a decoded colour; sixel colours travel as
// percentages, so a decoder gets them back within a level or two.
int nearest_entry(Rgb c, int* distance) {
    int best = 0;
    int best_d = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        int dr = c.r - TEST_PALETTE[i].r, dg = c.g - TEST_PALETTE[i].g,
            db = c.b - TEST_PALETTE[i].b;
        int d = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
        if (d < best_d) best = i, best_d = d;
    }
    *distance = best_d;
    return best;
}

// Every pixel is painted, by the bands themselves and in its own colour, so
// that no terminal's background shows through.
void expect_every_pixel_painted(const Framebuffer& picture, const std::string& sixel) {
    const SixelImage image = decode_sixel(sixel);
    ASSERT_TRUE(image.complete);
    EXPECT_FALSE(image.outside);
    ASSERT_EQ(image.width, picture.width);
    ASSERT_EQ(image.height, picture.height);
    int wrong = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int reg = image.at(x, y);
            int distance = 3;
            const int entry = reg >= 0 && image.registers.count(reg)
                                  ? nearest_entry(image.registers.at(reg), &distance)
                                  : -1;
            if ((entry != picture.at(x, y) || distance > 2) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") painted with register " << reg
                              << ", wanted colour " << int(picture.at(x, y));
        }
    }
    EXPECT_EQ(wrong, 0);
}

void expect_sixel_round_trip(const Framebuffer& fb, int step) {
    const MappedFramebuffer scaled = scale_down(fb, step);
    const Framebuffer& picture = *scaled;
    const std::string sixel = encode_sixel(picture, TEST_PALETTE);
    expect_every_pixel_painted(picture, sixel);
    RgbImage image = decode_sixel_rgb(sixel);
    ASSERT_EQ(image.width, picture.width);
    ASSERT_EQ(image.height, picture.height);
    int wrong = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            int distance = 0;
            int entry = nearest_entry(image.at(x, y), &distance);
            if ((entry != picture.at(x, y) || distance > 2) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") decodes as entry " << entry
                              << " at distance " << distance << ", wanted "
                              << int(picture.at(x, y));
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(SixelEncoder, DecodesToTheFramebuffer) {
    expect_sixel_round_trip(*locus_picture(), 1);
    // 200 rows end in a band of two rows.
    expect_sixel_round_trip(*locus_picture(640, 200), 1);
    expect_sixel_round_trip(*random_picture(640, 480, 1), 1);
    expect_sixel_round_trip(*random_picture(37, 13, 2), 1);
}

TEST(SixelEncoder, ShrunkPictureDecodesToTheShrunkPicture) {
    expect_sixel_round_trip(*locus_picture(), 2);
    expect_sixel_round_trip(*locus_picture(), 3);
}

TEST(SixelEncoder, LocusFitsTheSizeGoal) {
    std::string sixel = encode_sixel(*scale_down(*locus_picture(), 1), TEST_PALETTE);
    RecordProperty("sixel_bytes", int(sixel.size()));
    std::printf("sixel picture of the 0..500 locus at 640x480: %zu bytes\n", sixel.size());
    EXPECT_LT(sixel.size(), 1900u);
    EXPECT_EQ(sixel.rfind("\x1bPq\"1;1;640;480", 0), 0u);
    // Only the colours in use are defined: background, green, white.
    const SixelImage image = decode_sixel(sixel);
    ASSERT_EQ(image.registers.size(), 3u);
    std::vector<int> entries;
    for (auto [reg, colour] : image.registers) {
        int distance = 0;
        entries.push_back(nearest_entry(colour, &distance));
        EXPECT_LE(distance, 2);
    }
    EXPECT_EQ(entries, (std::vector<int>{0, 2, 15}));
}

// A kitty graphics command as sent: control keys and payload.
struct KittyCommand {
    std::string control;
    std::string payload;
};

std::vector<KittyCommand> split_commands(const std::string& s) {
    std::vector<KittyCommand> out;
    std::size_t at = 0;
    while (at < s.size()) {
        EXPECT_EQ(s.compare(at, 3, "\x1b_G"), 0) << "at " << at;
        std::size_t end = s.find("\x1b\\", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated command at " << at;
            break;
        }
        std::string body = s.substr(at + 3, end - at - 3);
        std::size_t semicolon = body.find(';');
        out.push_back({body.substr(0, semicolon),
                       semicolon == std::string::npos ? "" : body.substr(semicolon + 1)});
        at = end + 2;
    }
    return out;
}

std::string base64_decoded(const std::string& text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            break;
        else {
            ADD_FAILURE() << "not base64: " << int(c);
            return out;
        }
        bits = bits << 6 | std::uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

TEST(KittyEncoder, ChunksReassembleToTheFramebuffer) {
    std::unique_ptr<Framebuffer> fb = random_picture(640, 480, 3);
    // Padded to 72 x 27 cells of 9 x 18 pixels.
    std::string png = encode_png(*scale_down(*fb, 1), TEST_PALETTE, 648, 486);
    std::vector<KittyCommand> commands = split_commands(kitty_show(png, 77, 72, 27));
    ASSERT_GT(commands.size(), 1u);
    EXPECT_EQ(commands.front().control, "a=T,f=100,C=1,i=77,c=72,r=27,q=2,m=1");
    std::string payload;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(commands[i].control, i + 1 < commands.size() ? "q=2,m=1" : "q=2,m=0");
        }
        EXPECT_LE(commands[i].payload.size(), KITTY_CHUNK);
        EXPECT_EQ(commands[i].payload.size() % 4, 0u);
        payload += commands[i].payload;
    }
    EXPECT_EQ(base64_decoded(payload), png);

    RgbImage image = decode_png(base64_decoded(payload));
    ASSERT_EQ(image.width, 648);
    ASSERT_EQ(image.height, 486);
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t want = x < 640 && y < 480 ? fb->at(x, y) : 0;
            Rgb got = image.at(x, y), expected = TEST_PALETTE[want];
            if ((got.r != expected.r || got.g != expected.g || got.b != expected.b) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is not colour " << int(want);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(KittyEncoder, LocusIsSmall) {
    std::string png = encode_png(*scale_down(*locus_picture(), 1), TEST_PALETTE, 640, 480);
    std::string commands = kitty_show(png, 1, 80, 30);
    std::printf("kitty picture of the 0..500 locus at 640x480: %zu bytes of PNG, %zu sent\n",
                png.size(), commands.size());
    RecordProperty("kitty_bytes", int(commands.size()));
    // One chunk: no continuation.
    ASSERT_EQ(split_commands(commands).size(), 1u);
    EXPECT_EQ(split_commands(commands)[0].control, "a=T,f=100,C=1,i=1,c=80,r=30,q=2,m=0");
}

TEST(KittyEncoder, Base64PadsTheLastGroup) {
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foo"), "Zm9v");
    EXPECT_EQ(base64(std::string("\xff\xfe\xfd\x00", 4)), "//79AA==");
}

// Drawn by librsvg at its own size, the document gives back every pixel in
// its palette colour: runs of every length and colour, some repeated in the
// rows below, on a picture smaller than the screen.
TEST(SvgEncoder, RendersToTheFramebuffer) {
    const std::unique_ptr<Framebuffer> fb = random_picture(300, 200, 7);
    for (int y = 40; y < 90; ++y)
        for (int x = 10; x < 20 + y % 3; ++x) fb->set(x, y, 4);  // runs that change width
    const RgbImage image = render_svg(encode_svg(*fb, TEST_PALETTE));
    ASSERT_EQ(image.width, 300);
    ASSERT_EQ(image.height, 200);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const Rgb want = TEST_PALETTE[fb->at(x, y)];
            const Rgb got = image.at(x, y);
            if ((got.r != want.r || got.g != want.g || got.b != want.b) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

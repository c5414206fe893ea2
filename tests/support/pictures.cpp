#include "support/pictures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

const Rgb TEST_PALETTE[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

std::unique_ptr<Framebuffer> locus_picture(int width, int height, bool with_points) {
    auto fb = std::make_unique<Framebuffer>();
    fb->width = width;
    fb->height = height;
    int origin_x = 50;
    int origin_y = height - 1 - 50;
    for (int x = origin_x - 10; x < width; ++x) fb->pixels[origin_y][x] = 15;
    for (int y = 0; y <= origin_y + 10 && y < height; ++y) fb->pixels[y][origin_x] = 15;
    for (int k = 1; with_points && k <= 500; ++k) {
        double w = 2 * M_PI * k * 1e-3;  // f = k Hz, RC = 1 ms
        double re = w * w / (1 + w * w);
        double im = w / (1 + w * w);
        int x = origin_x + int(std::nearbyint(300 * re));
        int y = origin_y - int(std::nearbyint(300 * im));
        if (x >= 0 && x < width && y >= 0 && y < height) fb->pixels[y][x] = 2;
    }
    return fb;
}

RgbImage decode_png(const std::string& png) {
    RgbImage image;
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&reader, png.data(), png.size())) return image;
    reader.format = PNG_FORMAT_RGB;
    image.rgb.resize(PNG_IMAGE_SIZE(reader));
    if (!png_image_finish_read(&reader, nullptr, image.rgb.data(), 0, nullptr)) {
        image.rgb.clear();
        return image;
    }
    image.width = int(reader.width);
    image.height = int(reader.height);
    return image;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

RgbImage decode_sixel(const std::string& sixel) {
    const std::string path =
        std::string(::testing::TempDir()) + "sixel_" + std::to_string(getpid());
    FILE* f = std::fopen((path + ".six").c_str(), "wb");
    std::fwrite(sixel.data(), 1, sixel.size(), f);
    std::fclose(f);
    const std::string command = "sixel2png -i '" + path + ".six' -o '" + path + ".png'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    RgbImage image = decode_png(read_file(path + ".png"));
    std::remove((path + ".six").c_str());
    std::remove((path + ".png").c_str());
    return image;
}

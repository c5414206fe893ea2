// What every fuzz target shares: floating point set up as the program sets
// it, traps on, and any end of a run turned into an abort, so that libFuzzer
// reports it and keeps the input that caused it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/displays/palette.h"
#include "platform/displays/picture_layout.h"
#include "platform/extended.h"
#include "platform/runtime_error.h"
#include "response_table.h"

inline void abort_instead_of_ending() {
    std::abort();
}

// Called from LLVMFuzzerInitialize, once, as the program's start-up does.
inline void set_up_as_the_program() {
    init_stack_limit();
    setup_floating_point();
    set_leave_graphics_hook(abort_instead_of_ending);
}

// Reads the input from the front, a fixed-size value at a time; zeros once
// it is used up.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <typename T>
    T take() {
        T value{};
        const std::size_t n = std::min(sizeof value, size_);
        std::memcpy(&value, data_, n);
        data_ += n;
        size_ -= n;
        return value;
    }
    const std::uint8_t* rest() const { return data_; }
    std::size_t rest_size() const { return size_; }
    bool empty() const { return size_ == 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// For the checks' own loops and references: their branches guide the fuzzer
// nowhere, and tracing them would be most of a run's time.
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// The six bytes of a Real48, as the exact model takes them.
inline std::array<std::uint8_t, 6> bytes_of(const Real48& r) {
    std::array<std::uint8_t, 6> out;
    std::memcpy(out.data(), r.bytes, 6);
    return out;
}

// The picture's pixels, row after row, for the checks to read as plainly as
// they can: through Framebuffer::at the reads were most of the targets' time.
// copy_pixels fills a vector that a target keeps from one input to the next.
NO_COVERAGE inline void copy_pixels(const Framebuffer& picture, std::vector<std::uint8_t>& pixels) {
    pixels.resize(std::size_t(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        picture.copy_row(y, &pixels[std::size_t(y) * picture.width]);
}

NO_COVERAGE inline std::vector<std::uint8_t> pixels_of(const Framebuffer& picture) {
    std::vector<std::uint8_t> pixels;
    copy_pixels(picture, pixels);
    return pixels;
}

// A picture for an encoder: sixteen colours, three bytes each, then the
// size of a picture of up to 640x480, whose pixels take_pixels takes later.
struct TakenPicture {
    Rgb palette[16];
    MappedFramebuffer mapped;
    Framebuffer& picture() const { return *mapped; }
};

inline TakenPicture take_picture(FuzzInput& input) {
    TakenPicture taken;
    for (Rgb& c : taken.palette)
        c = {input.take<std::uint8_t>(), input.take<std::uint8_t>(), input.take<std::uint8_t>()};
    taken.mapped = map_blank_framebuffer();
    FUZZ_CHECK(taken.mapped != nullptr);
    taken.mapped->width = 1 + input.take<std::uint16_t>() % 640;
    taken.mapped->height = 1 + input.take<std::uint16_t>() % 480;
    return taken;
}

// The picture's pixels from the rest of the input: runs along a row, so
// that long repeats come up as well as single pixels.
inline void take_pixels(FuzzInput& input, Framebuffer& picture) {
    const std::size_t size = std::size_t(picture.width) * picture.height;
    while (!input.empty()) {
        const std::size_t at = input.take<std::uint32_t>() % size;
        const int length = 1 + input.take<std::uint8_t>() % 200;
        const std::uint8_t colour = input.take<std::uint8_t>();
        for (std::size_t i = at; i < size && i < at + length; ++i)
            picture.set(int(i % picture.width), int(i / picture.width), colour & 15);
    }
}

// The response table and the point plot for any range, with the traps on as
// in the program: the table's two ends are the exact model's, and on a
// sample of inputs every entry is; every point is drawn where its rounded
// offsets put it; and nothing ends the run where the model says every value
// can be stored.
//
// The exact model costs as much as hundreds of runs of the code it checks.
// Every input is checked at both ends of the table against it (where the
// largest frequency lies, and so any that cannot be stored), and every point
// against the table the program made; one input in SAMPLE, picked by its
// own bytes so that a finding replays, has its whole table checked.
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

#include "fuzz_support.h"
#include "platform/graph.h"
#include "platform/graph_testing.h"
#include "plot_frame.h"
#include "point_plot.h"
#include "response_table.h"
#include "support/exact_reference.h"
#include "support/memory_display.h"

namespace {

constexpr std::uint32_t SAMPLE = 64;

// Which inputs have their whole table checked: a hash of the bytes.
bool sampled(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h % SAMPLE == 0;
}

// A Real48's value; exact, since 40 bits and an exponent within +-129 fit a
// double.
double value_of(const Real48& r) {
    if (r.bytes[0] == 0) return 0;
    std::uint64_t fraction = 0;
    for (int i = 5; i >= 1; --i)
        fraction = fraction << 8 | (i == 5 ? r.bytes[i] & 0x7F : r.bytes[i]);
    const double value =
        std::ldexp(double((std::uint64_t{1} << 39) + fraction), r.bytes[0] - 129 - 39);
    return (r.bytes[5] & 0x80) ? -value : value;
}

// Nearest integer, ties to even, of value * 300: exact in a double, 49 bits.
// Both parts of the response lie within [-1, 1].
long long offset(const Real48& value) {
    const double v = value_of(value);
    FUZZ_CHECK(std::fabs(v) <= 1);
    return std::llrint(v * 300);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_as_the_program();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    Real48 low = input.take<Real48>();
    Real48 high = input.take<Real48>();
    // The stored form: the program only ever holds what a store gives.
    if (low.bytes[0] == 0) low = Real48{};
    if (high.bytes[0] == 0) high = Real48{};
    const int screen_height = 1 + input.take<std::uint16_t>() % 480;

    exact::Entry first, last;
    try {
        first = exact::response_entry(bytes_of(low), bytes_of(high), 1);
        last = exact::response_entry(bytes_of(low), bytes_of(high), POINT_COUNT);
    } catch (const std::bad_optional_access&) {
        return 0;  // a sample frequency too large to store: error 205
    }
    // The frequencies run from one end to the other: the largest is at an end.
    if (first.too_large || last.too_large) return 0;  // error 205, as the program ends with

    MemoryDisplay display(640, screen_height);
    graph_use_display(&display);
    init_plot_frame();
    set_leave_graphics_hook(abort_instead_of_ending);
    f_low = low;
    f_high = high;
    compute_response();
    for (const auto& [k, e] : {std::pair{0, first}, std::pair{POINT_COUNT - 1, last}}) {
        FUZZ_CHECK(bytes_of(response_table[k].re) == e.re);
        FUZZ_CHECK(bytes_of(response_table[k].im) == e.im);
    }
    if (sampled(data, size)) {
        const std::vector<exact::Entry> expected =
            exact::response_entries(bytes_of(low), bytes_of(high));
        for (int k = 0; k < POINT_COUNT; ++k) {
            FUZZ_CHECK(!expected[std::size_t(k)].too_large);
            FUZZ_CHECK(bytes_of(response_table[k].re) == expected[std::size_t(k)].re);
            FUZZ_CHECK(bytes_of(response_table[k].im) == expected[std::size_t(k)].im);
        }
    }
    plot_response();
    const Framebuffer& fb = graph_framebuffer();
    for (int k = 0; k < POINT_COUNT; ++k) {
        const long long x = origin_x + offset(response_table[k].re);
        const long long y = origin_y - offset(response_table[k].im);
        if (x >= 0 && x < fb.width && y >= 0 && y < fb.height) FUZZ_CHECK(fb.at(x, y) == 2);
    }
    closegraph();
    graph_use_display(nullptr);
    return 0;
}

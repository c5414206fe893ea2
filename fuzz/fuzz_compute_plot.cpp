// The response table and the point plot for any range, with the traps on as
// in the program: every entry is the exact model's, every point is drawn
// where its rounded offsets put it, and nothing ends the run where the model
// says every value can be stored.
#include <optional>
#include <stdexcept>

#include "fuzz_support.h"
#include "platform/graph.h"
#include "platform/graph_testing.h"
#include "plot_frame.h"
#include "point_plot.h"
#include "response_table.h"
#include "support/exact_reference.h"
#include "test_graph_memory_display.h"

namespace {

// Nearest integer, ties to even, of an exact value.
long long rounded(const mpq_class& x) {
    mpz_class whole;
    mpz_fdiv_q(whole.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    const mpq_class rest = x - whole;
    if (rest > mpq_class(1, 2) || (rest == mpq_class(1, 2) && mpz_odd_p(whole.get_mpz_t())))
        whole += 1;
    return whole.get_si();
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

    std::vector<exact::Entry> expected;
    try {
        expected = exact::response_entries(bytes_of(low), bytes_of(high));
    } catch (const std::bad_optional_access&) {
        return 0;  // a sample frequency too large to store: error 205
    }
    for (const exact::Entry& e : expected)
        if (e.too_large) return 0;  // error 205, as the program ends with

    MemoryDisplay display(640, screen_height);
    graph_use_display(&display);
    init_plot_frame();
    set_leave_graphics_hook(abort_instead_of_ending);
    f_low = low;
    f_high = high;
    compute_response();
    for (int k = 0; k < POINT_COUNT; ++k) {
        FUZZ_CHECK(bytes_of(response_table[k].re) == expected[std::size_t(k)].re);
        FUZZ_CHECK(bytes_of(response_table[k].im) == expected[std::size_t(k)].im);
    }
    plot_response();
    const Framebuffer& fb = graph_framebuffer();
    for (const exact::Entry& e : expected) {
        const long long x = origin_x + rounded(exact::value_of(e.re) * 300);
        const long long y = origin_y - rounded(exact::value_of(e.im) * 300);
        if (x >= 0 && x < fb.width && y >= 0 && y < fb.height) FUZZ_CHECK(fb.at(x, y) == 2);
    }
    closegraph();
    graph_use_display(nullptr);
    return 0;
}

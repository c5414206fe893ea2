#include "driver.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "command_line.h"
#include "platform/console.h"
#include "platform/extended.h"
#include "platform/graph.h"
#include "platform/runtime_error.h"
#include "plot_frame.h"
#include "point_plot.h"
#include "response_table.h"

// A desktop window shows the range it was drawn for in its title.
static void title_the_picture() {
    char title[80];
    check_stack(sizeof title);
    std::snprintf(title, sizeof title, "crlocus %Lg..%Lg Hz",
                  static_cast<long double>(real48_to_extended(f_low)),
                  static_cast<long double>(real48_to_extended(f_high)));
    set_graphics_title(title);
}

// What the pointer's readout says of entry k: its number, its frequency as
// crlocus-table prints it, and its response.
static void describe_sample(std::int16_t k, char* out, std::size_t size) {
    check_stack(0);
    if (k < 1 || k > POINT_COUNT) {
        std::snprintf(out, size, "k = %d", k);
        return;
    }
    const ResponsePoint& point = response_table[k - 1];
    const auto im = static_cast<long double>(real48_to_extended(point.im));
    std::snprintf(out, size, "k = %d  f = %.15Lg Hz  H = %.4Lf %c %.4Lfj", k,
                  static_cast<long double>(real48_to_extended(sample_frequency(k))),
                  static_cast<long double>(real48_to_extended(point.re)), im < 0 ? '-' : '+',
                  im < 0 ? -im : im);
}

void main_sequence() {
    check_stack(0);

    clear_screen();
    write_text(RANGE_PROMPT);
    check_io();

    // Each number is stored as soon as it is read: one too large for a
    // Real48 ends the run before the next is asked for.
    f_low = extended_to_real48(read_number());
    f_high = extended_to_real48(read_number());
    end_line();
    check_io();

    title_the_picture();
    set_sample_labeller(describe_sample);
    init_plot_frame();
    compute_response();
    plot_response();

    // The picture stands until a key: the final wait keeps it drawn (the
    // display's repaints and resizes are handled inside the wait). A run
    // that ends before closegraph, an error or a break among them, leaves
    // it standing through the end of the run, which flushes it and puts the
    // cursor below it.
    wait_for_keystroke();
    closegraph();
    halt(0);
}

namespace {

const char HELP[] =
    "usage: crlocus\n"
    "Asks on the terminal for a frequency range and draws the locus of a CR\n"
    "high-pass over it until a key is pressed. CRLOCUS_DISPLAY chooses the\n"
    "display: auto, kitty, sixel, window or text. See crlocus(1).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answered_help_or_version(argc, argv, "crlocus", HELP)) return 0;
    init_stack_limit();
    setup_floating_point();
    console_open();
    // Where the picture will need long to open (a desktop window), it gets
    // ready while the range is typed.
    prepare_graphics();
    main_sequence();
}

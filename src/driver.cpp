#include "driver.h"

#include "platform/console.h"
#include "platform/extended.h"
#include "platform/graph.h"
#include "platform/runtime_error.h"
#include "plot_frame.h"
#include "point_plot.h"
#include "response_table.h"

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

    init_plot_frame();
    compute_response();
    plot_response();

    wait_for_keystroke();
    closegraph();
    halt(0);
}

int main() {
    init_stack_limit();
    setup_floating_point();
    console_open();
    main_sequence();
}

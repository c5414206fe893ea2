#include "point_plot.h"

#include "platform/extended.h"
#include "platform/graph.h"
#include "platform/runtime_error.h"
#include "plot_frame.h"
#include "response_table.h"

void plot_response() {
    std::int16_t k;
    std::int16_t x;
    std::int16_t y;
    check_stack(sizeof k + sizeof x + sizeof y);

    for (k = 1; k <= POINT_COUNT; ++k) {
        // The products are exact: 40 significant bits times 300's seven fit
        // in the 64 of an extended, so the rounding to an integer is the only
        // one on the way to a coordinate.
        check_index(k, 1, POINT_COUNT);
        const std::int32_t right =
            round_to_int32(real48_to_extended(response_table[k - 1].re) * Extended{PLOT_SCALE});
        x = narrow_to_int16(checked_add32(origin_x, right));

        check_index(k, 1, POINT_COUNT);
        const std::int32_t up =
            round_to_int32(real48_to_extended(response_table[k - 1].im) * Extended{PLOT_SCALE});
        y = narrow_to_int16(checked_sub32(origin_y, up));

        putpixel(x, y, POINT_COLOUR);
        mark_sample(x, y, k);
    }
}

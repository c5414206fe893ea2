#include "plot_frame.h"

#include "platform/graph.h"
#include "platform/runtime_error.h"

std::int16_t max_x;
std::int16_t max_y;
std::int16_t origin_x;
std::int16_t origin_y;

void init_plot_frame() {
    std::int16_t graph_driver;
    std::int16_t graph_mode;  // chosen by initgraph, never read here
    check_stack(sizeof graph_driver + sizeof graph_mode);

    graph_driver = DETECT;
    initgraph(graph_driver, graph_mode, "");
    if (graphresult() != grOk) halt(1);

    max_x = getmaxx();
    max_y = getmaxy();
    origin_x = ORIGIN_MARGIN;
    origin_y = checked_sub16(max_y, ORIGIN_MARGIN);

    line(checked_sub16(origin_x, AXIS_OVERHANG), origin_y, max_x, origin_y);
    line(origin_x, 0, origin_x, checked_add16(origin_y, AXIS_OVERHANG));
    moveto(origin_x, origin_y);
}

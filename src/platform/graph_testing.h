// What tests of the graphics interface see beyond the program's view.
#pragma once

#include <cstdint>

#include "platform/displays/display.h"

// The next initgraph opens this display instead of choosing one; nullptr
// goes back to choosing. The caller keeps it alive until closegraph.
void graph_use_display(Display* display);

// The screen as drawn so far.
const Framebuffer& graph_framebuffer();

struct GraphPosition {
    std::int16_t x;
    std::int16_t y;
};
GraphPosition graph_current_position();

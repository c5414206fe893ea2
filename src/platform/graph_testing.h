// What tests of the graphics interface see beyond the program's view.
#pragma once

#include <cstdint>

#include "platform/displays/framebuffer.h"

// The screen as drawn so far.
const Framebuffer& graph_framebuffer();

struct GraphPosition {
    std::int16_t x;
    std::int16_t y;
};
GraphPosition graph_current_position();

// Every way of showing the graphics screen. Each factory only constructs;
// Display::open tells whether the display works here.
#pragma once

#include <memory>

#include "platform/displays/display.h"

std::unique_ptr<Display> make_kitty_display();
std::unique_ptr<Display> make_sixel_display();
std::unique_ptr<Display> make_window_display();
std::unique_ptr<Display> make_text_cells_display();

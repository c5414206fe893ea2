// Which displays may show the picture, and in which order they are tried:
// pure functions of where the program runs.
#pragma once

#include <string_view>
#include <vector>

#include "platform/run_place.h"

enum class DisplayKind { KITTY, SIXEL, WINDOW, TEXT };

// Automatic detection tries them in this order: real pixels in the
// terminal first, then a desktop window, then the text cells that any
// terminal which can place its cursor shows.
inline constexpr DisplayKind DETECTION_ORDER[] = {DisplayKind::KITTY, DisplayKind::SIXEL,
                                                  DisplayKind::WINDOW, DisplayKind::TEXT};

// The name CRLOCUS_DISPLAY gives it.
std::string_view display_name(DisplayKind kind);

// The displays that may be used here, in the order to try them. A display
// forced by name is the only one, and is tried even where detection would
// not pick it, as long as it can work at all; an unknown name gives none.
std::vector<DisplayKind> displays_to_try(const RunPlace& place);

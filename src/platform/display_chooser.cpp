#include "platform/display_chooser.h"

namespace {

// Graphics sequences reach the terminal everywhere the cursor can be placed,
// except inside tmux without its passthrough and inside screen.
bool graphics_reach_terminal(const RunPlace& place) {
    return place.foreground && place.environment.places_cursor &&
           !place.environment.inside_screen &&
           (!place.environment.inside_tmux || place.terminal.tmux_passthrough);
}

// Whether the display can work here at all.
bool can_work(DisplayKind kind, const RunPlace& place) {
    switch (kind) {
        case DisplayKind::KITTY:
        case DisplayKind::SIXEL:
            return graphics_reach_terminal(place);
        case DisplayKind::WINDOW:
            // Whether a display server answers only opening the window tells.
            return true;
        case DisplayKind::TEXT:
            return place.foreground && place.environment.places_cursor;
    }
    return false;
}

// Whether detection picks it: the terminal said it shows such images, or a
// display server is named.
bool detected(DisplayKind kind, const RunPlace& place) {
    switch (kind) {
        case DisplayKind::KITTY:
            return place.terminal.kitty_graphics;
        case DisplayKind::SIXEL:
            return place.terminal.sixel;
        case DisplayKind::WINDOW:
            return place.environment.display_server;
        case DisplayKind::TEXT:
            return true;
    }
    return false;
}

}  // namespace

std::string_view display_name(DisplayKind kind) {
    switch (kind) {
        case DisplayKind::KITTY:
            return "kitty";
        case DisplayKind::SIXEL:
            return "sixel";
        case DisplayKind::WINDOW:
            return "window";
        case DisplayKind::TEXT:
            return "text";
    }
    return "";
}

std::vector<DisplayKind> displays_to_try(const RunPlace& place) {
    std::vector<DisplayKind> kinds;
    const std::string_view forced = place.environment.forced_display;
    for (const DisplayKind kind : DETECTION_ORDER) {
        if (!can_work(kind, place)) continue;
        if (forced.empty() ? detected(kind, place) : forced == display_name(kind))
            kinds.push_back(kind);
    }
    return kinds;
}

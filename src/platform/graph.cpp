// The graphics screen lives in memory; a display shows it to the user. No
// driver file is read: every display is built into the program.
#include "platform/graph.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/display_chooser.h"
#include "platform/displays/all_displays.h"
#include "platform/graph_testing.h"
#include "platform/key_wait.h"
#include "platform/runtime_error.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"

namespace {

constexpr std::uint8_t DRAWING_COLOUR = 15;

// Mapped on initgraph and given back on closegraph.
MappedFramebuffer screen;
// The framebuffer changed since the display last showed it.
bool changed = false;
std::int16_t result = grOk;
GraphPosition current_position = {0, 0};
char title[128] = "crlocus";
SampleMarks samples;

std::unique_ptr<Display> chosen;
// Got ready while the user typed, the display detection will choose.
std::unique_ptr<Display> prepared;
DisplayKind prepared_kind = DisplayKind::TEXT;
Display* display = nullptr;  // the open one
Display* given_display = nullptr;

std::unique_ptr<Display> make_display(DisplayKind kind) {
    switch (kind) {
        case DisplayKind::KITTY:
            return make_kitty_display();
        case DisplayKind::SIXEL:
            return make_sixel_display();
        case DisplayKind::WINDOW:
            return make_window_display();
        case DisplayKind::TEXT:
            return make_text_cells_display();
    }
    return nullptr;
}

// The place in the order of detection of the display that opened, counted
// from 1; 0 when none did. The display is chosen from everything the
// terminal has said by now.
int open_display() {
    const RunPlace place{environment(), wait_for_terminal_capabilities(), terminal_in_foreground()};
    for (const DisplayKind kind : displays_to_try(place)) {
        std::unique_ptr<Display> candidate =
            prepared && kind == prepared_kind ? std::move(prepared) : make_display(kind);
        candidate->set_title(title);
        candidate->set_samples(&samples);
        if (candidate->open()) {
            chosen = std::move(candidate);
            display = chosen.get();
            const auto* at =
                std::find(std::begin(DETECTION_ORDER), std::end(DETECTION_ORDER), kind);
            prepared.reset();
            return static_cast<int>(at - std::begin(DETECTION_ORDER)) + 1;
        }
    }
    prepared.reset();
    return 0;
}

// A picture is encoded and sent only when it changed or the display lost
// it: the wait wakes for every key and signal, most of which change nothing.
void show_what_changed() {
    const bool repaint = display->take_repaint();
    if (!changed && !repaint) return;
    changed = false;
    display->show(*screen);
}

// The final wait calls this before it blocks and whenever something wakes
// it, so the picture is complete on the screen while the program waits.
bool pump_display() {
    const bool key = display->pump(*screen);
    show_what_changed();
    return key;
}

void leave_display() {
    show_what_changed();
    display->leave(*screen);
}

void set_pixel(std::int32_t x, std::int32_t y, std::uint8_t colour) {
    if (!screen || x < 0 || y < 0 || x >= screen->width || y >= screen->height) return;
    if (screen->at(x, y) == colour) return;
    screen->set(x, y, colour);
    changed = true;
}

}  // namespace

namespace {

// Only the window takes long to open: its helper loads SDL and connects to
// the display server.
void prepare_chosen_display() {
    if (given_display || prepared || display) return;
    const RunPlace place{environment(), terminal_capabilities(), terminal_in_foreground()};
    const std::vector<DisplayKind> kinds = displays_to_try(place);
    if (kinds.empty() || kinds.front() != DisplayKind::WINDOW) return;
    prepared_kind = kinds.front();
    prepared = make_display(prepared_kind);
    prepared->prepare();
}

}  // namespace

void prepare_graphics() {
    when_probe_settles(prepare_chosen_display);
}

// The driver number given back is the display's place in the order of
// detection, counted from 1; every display has the one mode 0. No driver is
// read from a file, so the path plays no part.
void initgraph(std::int16_t& graph_driver, std::int16_t& graph_mode, const char*) {
    screen = map_blank_framebuffer();
    if (!screen) {
        result = grNoLoadMem;
        return;
    }
    int driver = 0;
    samples.clear();
    if (given_display) {
        given_display->set_title(title);
        given_display->set_samples(&samples);
        if (given_display->open()) {
            display = given_display;
            driver = 1;
        }
    } else {
        driver = open_display();
    }
    if (!display) {
        screen.reset();
        result = grNotDetected;
        return;
    }
    screen->width = std::min(std::max(display->width(), 1), Framebuffer::MAX_WIDTH);
    screen->height = std::min(std::max(display->height(), 1), Framebuffer::MAX_HEIGHT);
    changed = false;
    current_position = {0, 0};
    graph_driver = static_cast<std::int16_t>(driver);
    graph_mode = 0;
    result = grOk;
    set_wait_hook({display->event_fd(), pump_display});
    set_leave_graphics_hook(leave_display);
}

std::int16_t graphresult() {
    const std::int16_t last = result;
    result = grOk;
    return last;
}

// Without an open screen nothing can be drawn: the screen is empty.
std::int16_t getmaxx() {
    return static_cast<std::int16_t>(screen ? screen->width - 1 : -1);
}

std::int16_t getmaxy() {
    return static_cast<std::int16_t>(screen ? screen->height - 1 : -1);
}

// Bresenham's line, every pixel clipped on its own: a line may start and end
// far outside the screen.
void line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    const std::int32_t dx = std::abs(std::int32_t{x2} - x1);
    const std::int32_t dy = -std::abs(std::int32_t{y2} - y1);
    const std::int32_t step_x = x1 < x2 ? 1 : -1;
    const std::int32_t step_y = y1 < y2 ? 1 : -1;
    std::int32_t x = x1;
    std::int32_t y = y1;
    std::int32_t error = dx + dy;
    for (;;) {
        set_pixel(x, y, DRAWING_COLOUR);
        if (x == x2 && y == y2) break;
        const std::int32_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += step_x;
        }
        if (twice <= dx) {
            error += dx;
            y += step_y;
        }
    }
}

void moveto(std::int16_t x, std::int16_t y) {
    current_position = {x, y};
}

// A 16-colour screen keeps the low four bits of a colour number.
void putpixel(std::int16_t x, std::int16_t y, std::uint16_t colour) {
    set_pixel(x, y, static_cast<std::uint8_t>(colour & 0x0F));
}

void closegraph() {
    if (!display) return;
    set_leave_graphics_hook(nullptr);
    set_wait_hook({});
    display->close();
    display = nullptr;
    chosen.reset();
    screen.reset();
}

void mark_sample(std::int16_t x, std::int16_t y, std::int16_t sample) {
    if (!display || x < 0 || y < 0 || x >= screen->width || y >= screen->height) return;
    samples.add({x, y, sample});
}

void set_sample_labeller(void (*labeller)(std::int16_t sample, char* out, std::size_t size)) {
    samples.set_labeller(labeller);
}

void set_graphics_title(const char* text) {
    std::snprintf(title, sizeof title, "%s", text);
}

void graph_use_display(Display* test_display) {
    given_display = test_display;
}

const Framebuffer& graph_framebuffer() {
    return *screen;
}

GraphPosition graph_current_position() {
    return current_position;
}

// Between the window display and its module: the module is built against
// SDL2 and loaded at run time, so the only link between them is one C entry
// point that hands out a table of plain functions. The module sees none of
// the display types (its X11 headers have a Display of their own), only the
// plain data below.
#pragma once

#include <cstdint>

// Raised whenever a function's meaning or the table's layout changes, so that
// a module left from another build is refused rather than misused.
inline constexpr int WINDOW_MODULE_VERSION = 1;

inline constexpr const char* WINDOW_MODULE_ENTRY = "crlocus_window_module";

// Palette indices, row after row, stride bytes apart.
struct WindowPicture {
    const std::uint8_t* pixels;
    int width;
    int height;
    int stride;
};

struct WindowModule {
    int version;

    // Opens the window, black, width x height pixels of the picture at scale
    // 1; palette holds the 16 colours as 0xRRGGBB. False, with everything it
    // took given back, when no display server (X11 or Wayland) is reachable
    // or no window can be opened there.
    bool (*open)(const char* title, const std::uint32_t* palette, int width, int height);

    // Paints the picture in the window, when it changed since it was last
    // shown.
    void (*show)(const WindowPicture* picture);

    // The display server's connection, readable when events wait.
    int (*event_fd)();

    // Handles every pending event, repainting from the picture when it
    // changed or the window needs it; true when a key was pressed in the window or it was
    // closed. Leaves no event queued inside the process, so that a wait on
    // event_fd does not sleep through one.
    bool (*pump)(const WindowPicture* picture);

    // Closes the window and gives SDL back.
    void (*close)();
};

extern "C" {
using WindowModuleEntry = const WindowModule* (*)();
const WindowModule* crlocus_window_module();
}

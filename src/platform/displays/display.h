// A way of showing the graphics screen to the user.
#pragma once

#include <cstdint>

#include "platform/displays/palette.h"

// When a display merges pixels into one dot or cell: background loses to
// everything, the axes' white to a point's colour, so that where the locus
// crosses an axis the point is what shows.
inline int colour_rank(std::uint8_t colour) {
    if (colour == 0) return 0;
    if (colour == 15) return 1;
    return 2 + colour;
}

struct Framebuffer {
    static constexpr int MAX_WIDTH = 640;
    static constexpr int MAX_HEIGHT = 480;
    int width = MAX_WIDTH;
    int height = MAX_HEIGHT;
    std::uint8_t pixels[MAX_HEIGHT][MAX_WIDTH] = {};  // palette indices
};

class Display {
  public:
    virtual ~Display() = default;

    virtual const char* name() const = 0;

    // The title of the graphics screen, for a display that shows one; given
    // before open.
    virtual void set_title(const char*) {}

    // Takes the screen, blank. Whether the display may be used here is the
    // chooser's to say; open is false when it cannot work after all, and
    // leaves nothing changed then.
    virtual bool open() = 0;

    // The screen size it gives.
    virtual int width() const { return Framebuffer::MAX_WIDTH; }
    virtual int height() const { return Framebuffer::MAX_HEIGHT; }

    // Brings the picture up to date with the framebuffer. Called only when
    // the framebuffer changed since the last show or take_repaint said so.
    virtual void show(const Framebuffer& fb) = 0;

    // True once after the display lost the picture it showed (the screen was
    // resized, cleared or written over by others): the next show draws all
    // of it again, changed or not.
    virtual bool take_repaint() { return false; }

    // A descriptor to wait on with the terminal, -1 when there is none.
    virtual int event_fd() const { return -1; }

    // Handles the display's pending events (repaint, resize); true when a key
    // was pressed in it or it was closed.
    virtual bool pump(const Framebuffer& fb) = 0;

    // The run ends with the screen open and the picture just shown: it
    // stays, and the terminal is usable below it.
    virtual void leave(const Framebuffer& fb) = 0;

    // Gives the screen back: the picture removed, the text screen blank, the
    // cursor at the top left.
    virtual void close() = 0;
};

// A way of showing the graphics screen to the user.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/displays/framebuffer.h"
#include "platform/displays/palette.h"
#include "platform/displays/sample_marks.h"

class Display {
  public:
    virtual ~Display() = default;

    // The title of the graphics screen, for a display that shows one; given
    // before open.
    virtual void set_title(const char*) {}

    // Gets ready to open, where that takes long, while the user types:
    // nothing shows yet. Called at most once, before open, only where the
    // display will be tried; a display not opened after all leaves nothing
    // behind when it is destroyed.
    virtual void prepare() {}

    // Where the samples of the picture lie, for a display that names the
    // one under the pointer; given before open, filled as the plot draws,
    // and kept until close.
    virtual void set_samples(const SampleMarks*) {}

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

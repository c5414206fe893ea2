// A display that shows nothing: the screen stays in memory for the test to
// read, and the display counts what it was asked to do.
#pragma once

#include <unistd.h>

#include "platform/displays/display.h"

class MemoryDisplay final : public Display {
  public:
    MemoryDisplay(int width, int height, bool opens = true)
        : width_(width), height_(height), opens_(opens) {}

    const char* name() const override { return "memory"; }
    bool open() override {
        ++opens;
        return opens_;
    }
    int width() const override { return width_; }
    int height() const override { return height_; }
    void show(const Framebuffer&) override { ++shows; }
    bool pump(const Framebuffer&) override {
        ++pumps;
        return false;
    }
    // Seen from outside a child run through its standard output.
    void leave(const Framebuffer&) override {
        ++leaves;
        static_cast<void>(write(STDOUT_FILENO, "left\n", 5));
    }
    void close() override { ++closes; }

    int opens = 0;
    int shows = 0;
    int pumps = 0;
    int leaves = 0;
    int closes = 0;

  private:
    int width_;
    int height_;
    bool opens_;
};

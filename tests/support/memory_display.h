// A display that shows nothing: the screen stays in memory for the test to
// read, and the display counts what it was asked to do.
#pragma once

#include <unistd.h>

#include <string>

#include "platform/displays/display.h"

class MemoryDisplay final : public Display {
  public:
    MemoryDisplay(int width, int height, bool opens = true)
        : width_(width), height_(height), opens_(opens) {}

    bool open() override {
        ++opens;
        return opens_;
    }
    int width() const override { return width_; }
    int height() const override { return height_; }
    void set_samples(const SampleMarks* marks) override { samples = marks; }
    void show(const Framebuffer&) override { ++shows; }
    bool take_repaint() override {
        const bool repaint = wants_repaint;
        wants_repaint = false;
        return repaint;
    }
    bool pump(const Framebuffer&) override {
        ++pumps;
        return false;
    }
    // Seen from outside a child run through its standard output, with the
    // shows before it.
    void leave(const Framebuffer&) override {
        ++leaves;
        const std::string said = "left after " + std::to_string(shows) + " shows\n";
        static_cast<void>(write(STDOUT_FILENO, said.data(), said.size()));
    }
    void close() override { ++closes; }

    int opens = 0;
    int shows = 0;
    int pumps = 0;
    int leaves = 0;
    int closes = 0;
    bool wants_repaint = false;  // as after the display lost its picture
    const SampleMarks* samples = nullptr;

  private:
    int width_;
    int height_;
    bool opens_;
};

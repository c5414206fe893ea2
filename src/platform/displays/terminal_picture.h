// What the terminal pictures (text cells, sixel, kitty) share as displays:
// the readout under the picture, and the flag that the picture was lost and
// is to be drawn again whole.
#pragma once

#include <string>

#include "platform/displays/display.h"
#include "platform/displays/terminal_readout.h"
#include "platform/terminal.h"

class TerminalPicture : public Display {
  public:
    void set_samples(const SampleMarks* samples) override { readout_.set_samples(samples); }

    bool take_repaint() override {
        const bool repaint = repaint_;
        repaint_ = false;
        return repaint;
    }

  protected:
    // The readout brought up to date with the pointer; cell_pixels as
    // TerminalReadout::follow takes it.
    template <class CellPixelsOf>
    void follow_pointer(CellPixelsOf cell_pixels) {
        const std::string line = readout_.follow(cell_pixels);
        if (!line.empty()) terminal_write(line);
    }

    TerminalReadout readout_;
    bool repaint_ = false;
};

// The readout of the terminal pictures: the line under the picture names the
// sample nearest the cell under the pointer, where the terminal reports the
// mouse. What the displays that put the picture into the terminal share.
#pragma once

#include <optional>
#include <string>

#include "platform/displays/sample_marks.h"
#include "platform/typed_input.h"

// The picture's pixels that a cell shows, and how far the next cells reach
// beyond them.
struct CellPixels {
    int left = 0;
    int top = 0;
    int right = 0;  // past the last
    int bottom = 0;
    int beside_x = 0;  // the width of the next cell, in pixels
    int beside_y = 0;
};

class TerminalReadout {
  public:
    void set_samples(const SampleMarks* samples) { samples_ = samples; }

    // The readout goes on this line (counted from 1) from this column on,
    // at most this wide; the line holds nothing else. After a resize or a
    // redraw on a cleared screen the line is blank.
    void place(int row, int column, int width);

    // Called whenever the final wait wakes. The first time, where the
    // terminal can report the mouse, gives the sequence that asks for the
    // reports; then what the last report asks the line to become. Bytes to
    // write, empty when nothing changes. cell_pixels says what a cell
    // (counted from 1) shows of the picture, false for a cell outside it.
    template <class CellPixelsOf>
    std::string follow(CellPixelsOf cell_pixels);

    // The reports asked for again, after a stop: empty when they were not.
    std::string resume() const;

    // What the end of the run writes: the reports off and the line blank.
    std::string stop();

  private:
    std::string start();
    std::string show(const std::string& text);

    const SampleMarks* samples_ = nullptr;
    bool asked_ = false;
    bool started_ = false;
    int row_ = 0;
    int column_ = 1;
    int width_ = 0;
    std::string shown_;  // what the line says now
};

// A sample in the cell or in the next ones, nearest the cell.
template <class CellPixelsOf>
std::string TerminalReadout::follow(CellPixelsOf cell_pixels) {
    if (!asked_) return start();
    const std::optional<PointerCell> news = take_pointer_news();
    if (!started_ || !news || !samples_ || samples_->empty()) return {};
    CellPixels cell;
    int sample = -1;
    if (cell_pixels(news->column, news->row, cell))
        sample = samples_->nearest_to_box(cell.left, cell.top, cell.right, cell.bottom,
                                          cell.beside_x, cell.beside_y);
    return show(sample < 0 ? std::string() : samples_->label(sample));
}

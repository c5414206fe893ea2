// Which sample of the picture lies where: what a display needs to name the
// sample under the pointer. The plot marks the pixel of each sample it drew;
// the text that names a sample comes from the program, asked only when one
// is to be shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using SampleLabeller = void (*)(std::int16_t sample, char* out, std::size_t size);

struct SampleMark {
    std::int16_t x;
    std::int16_t y;
    std::int16_t sample;
};

// Where the pointer is a pixel of the picture (a window's, a page's
// canvas), the readout names a sample whose pixel is this close to it.
inline constexpr int READOUT_REACH = 6;

class SampleMarks {
  public:
    void clear() { marks_.clear(); }
    void add(SampleMark mark) { marks_.push_back(mark); }
    void set_labeller(SampleLabeller labeller) { labeller_ = labeller; }
    bool empty() const { return marks_.empty() || !labeller_; }
    // How many samples lie on the screen: each is marked once.
    int count() const { return static_cast<int>(marks_.size()); }

    // The sample whose pixel is nearest (x, y), among those no further than
    // reach pixels from it; the one marked first of equally near ones; -1
    // when there is none.
    int nearest(int x, int y, int reach) const;

    // The sample nearest the box of pixels [left, right) x [top, bottom):
    // one inside it before any outside, and outside it only as far as
    // margin_x and margin_y pixels; among equals, the one nearest the box's
    // middle, then the one marked first. -1 when there is none.
    int nearest_to_box(int left, int top, int right, int bottom, int margin_x, int margin_y) const;

    // The text that names the sample; empty without a labeller.
    std::string label(int sample) const;

  private:
    std::vector<SampleMark> marks_;
    SampleLabeller labeller_ = nullptr;
};

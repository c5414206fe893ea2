#include "platform/displays/sample_marks.h"

#include <algorithm>
#include <cstdint>

namespace {

// How far a coordinate lies outside [low, high): 0 inside.
std::int64_t outside(int v, int low, int high) {
    if (v < low) return low - v;
    if (v >= high) return v - (high - 1);
    return 0;
}

}  // namespace

int SampleMarks::nearest(int x, int y, int reach) const {
    int best = -1;
    std::int64_t best_distance = std::int64_t{reach} * reach + 1;
    for (const SampleMark& mark : marks_) {
        const std::int64_t dx = mark.x - x;
        const std::int64_t dy = mark.y - y;
        const std::int64_t distance = dx * dx + dy * dy;
        if (distance < best_distance) {
            best_distance = distance;
            best = mark.sample;
        }
    }
    return best;
}

int SampleMarks::nearest_to_box(int left, int top, int right, int bottom, int margin_x,
                                int margin_y) const {
    int best = -1;
    std::int64_t best_gap = 0;
    std::int64_t best_from_middle = 0;
    // Twice the coordinates, so that the middle of an even box is whole.
    const std::int64_t middle_x = std::int64_t{left} + right - 1;
    const std::int64_t middle_y = std::int64_t{top} + bottom - 1;
    for (const SampleMark& mark : marks_) {
        const std::int64_t gap_x = outside(mark.x, left, right);
        const std::int64_t gap_y = outside(mark.y, top, bottom);
        if (gap_x > margin_x || gap_y > margin_y) continue;
        const std::int64_t gap = gap_x * gap_x + gap_y * gap_y;
        const std::int64_t dx = 2 * mark.x - middle_x;
        const std::int64_t dy = 2 * mark.y - middle_y;
        const std::int64_t from_middle = dx * dx + dy * dy;
        if (best < 0 || gap < best_gap || (gap == best_gap && from_middle < best_from_middle)) {
            best = mark.sample;
            best_gap = gap;
            best_from_middle = from_middle;
        }
    }
    return best;
}

std::string SampleMarks::label(int sample) const {
    if (!labeller_) return {};
    char text[160] = "";
    labeller_(static_cast<std::int16_t>(sample), text, sizeof text);
    return text;
}

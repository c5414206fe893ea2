// The plot frame: the graphics screen, the origin and the two axes.
#pragma once

#include <cstdint>

inline constexpr std::int16_t ORIGIN_MARGIN = 50;
inline constexpr std::int16_t AXIS_OVERHANG = 10;

extern std::int16_t max_x;
extern std::int16_t max_y;
extern std::int16_t origin_x;
extern std::int16_t origin_y;

void init_plot_frame();

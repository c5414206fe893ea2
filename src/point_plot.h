// The point plot: one pixel per entry of the response table.
#pragma once

#include <cstdint>

inline constexpr float PLOT_SCALE = 300.0F;
inline constexpr std::uint16_t POINT_COLOUR = 2;

void plot_response();

// The colours of the graphics screen.
#pragma once

#include <cstdint>

struct Rgb {
    std::uint8_t r, g, b;
};

// The 16 colours of the default palette: 0 black, 1 blue, 2 green, ...
// 15 white.
inline constexpr Rgb DEFAULT_PALETTE[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

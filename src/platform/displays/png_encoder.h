// The picture as a PNG file.
#pragma once

#include <string>

#include "platform/displays/framebuffer.h"
#include "platform/displays/palette.h"

// The picture as a PNG of width x height pixels (at least the picture's
// size), indexed with the 16 palette colours; the picture sits at the top
// left and the rest is colour 0.
std::string encode_png(const Framebuffer& picture, const Rgb palette[16], int width, int height);

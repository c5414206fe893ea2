// The picture as one sixel image, ready to be written at the cursor.
#pragma once

#include <string>

#include "platform/displays/framebuffer.h"
#include "platform/displays/palette.h"
#include "platform/displays/picture_layout.h"

// A complete device control string: raster attributes of the picture's size
// at square pixels, the palette colours the picture uses, then six-row bands
// with runs coded. Every pixel is drawn, unlit ones in palette colour 0, so
// the picture is the same whatever background the terminal has.
std::string encode_sixel(const Framebuffer& picture, const Rgb palette[16]);

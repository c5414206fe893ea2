// The picture as an SVG document, for a file rather than a terminal.
#pragma once

#include <string>

#include "platform/displays/framebuffer.h"
#include "platform/displays/palette.h"

// A document of the picture's size in pixels: a black background, then each
// run of lit pixels of one colour as a rectangle, a run that repeats in the
// rows below it one rectangle of them all. Whole-pixel rectangles with crisp
// edges, so that a renderer at scale 1 gives back the picture's pixels.
std::string encode_svg(const Framebuffer& picture, const Rgb palette[16]);

// The picture in the kitty graphics protocol: a palette PNG sent in base64
// chunks.
#pragma once

#include <string>
#include <string_view>

#include "platform/displays/framebuffer.h"
#include "platform/displays/palette.h"
#include "platform/displays/pixel_scale.h"

// The picture as a PNG of width x height pixels (at least the picture's
// size), indexed with the 16 palette colours; the picture sits at the top
// left and the rest is colour 0.
std::string encode_png(const Framebuffer& picture, const Rgb palette[16], int width, int height);

std::string base64(std::string_view bytes);

// Largest base64 payload the protocol allows in one command.
inline constexpr std::size_t KITTY_CHUNK = 4096;

// The commands that show the PNG as image `image_id` at the cursor over
// columns x rows cells, the cursor left where it is and no replies asked for.
// Each command is one escape sequence, in order.
std::string kitty_show(std::string_view png, int image_id, int columns, int rows);

// Removes the image and every placement of it.
std::string kitty_delete(int image_id);

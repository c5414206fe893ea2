// The picture in the kitty graphics protocol: a palette PNG sent in base64
// chunks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string base64(std::string_view bytes);

// Largest base64 payload the protocol allows in one command.
inline constexpr std::size_t KITTY_CHUNK = 4096;

// The commands that show the PNG as image `image_id` at the cursor over
// columns x rows cells, the cursor left where it is and no replies asked for.
// Each command is one escape sequence, in order.
std::string kitty_show(std::string_view png, int image_id, int columns, int rows);

// Removes the image and every placement of it.
std::string kitty_delete(int image_id);

// Every way of showing the graphics screen. Each factory only constructs;
// Display::open tells whether the display works here.
#pragma once

#include <memory>
#include <string>

#include "platform/displays/display.h"

std::unique_ptr<Display> make_kitty_display();
std::unique_ptr<Display> make_sixel_display();
std::unique_ptr<Display> make_window_display();
std::unique_ptr<Display> make_text_cells_display();

// Not shown but written: when the run ends with the screen open, what it
// holds goes to the program as a file of this format, for it to write where
// it writes its output and to check that write.
enum class PictureFormat { PNG, SVG };
using PictureSink = void (*)(const std::string& file);
std::unique_ptr<Display> make_picture_file_display(PictureFormat format, PictureSink sink);

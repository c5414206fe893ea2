// The graphics interface: a 640x480, 16-colour screen over a framebuffer,
// shown by the best display that works here.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::int16_t DETECT = 0;

inline constexpr std::int16_t grOk = 0;
inline constexpr std::int16_t grNotDetected = -2;
inline constexpr std::int16_t grFileNotFound = -3;
inline constexpr std::int16_t grInvalidDriver = -4;
inline constexpr std::int16_t grNoLoadMem = -5;

void initgraph(std::int16_t& graph_driver, std::int16_t& graph_mode, const char* path_to_driver);
std::int16_t graphresult();
std::int16_t getmaxx();
std::int16_t getmaxy();
void line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void moveto(std::int16_t x, std::int16_t y);
void putpixel(std::int16_t x, std::int16_t y, std::uint16_t colour);
void closegraph();

// The display that detection will choose gets ready to open while the user
// types, where that takes long: once the terminal has said what it can show,
// and the prompt is out. A run that ends without initgraph shows nothing of
// it. Called after the console is open.
void prepare_graphics();

class Display;

// The next initgraph opens this display instead of choosing one; nullptr
// goes back to choosing. The caller keeps it alive until closegraph.
void graph_use_display(Display* display);

// Which sample lies where, for the displays that name the one under the
// pointer: the plot marks the pixel of each sample it drew (one off the
// screen is not kept), and the labeller writes the text that names a
// sample, asked only when that sample is to be named.
void mark_sample(std::int16_t x, std::int16_t y, std::int16_t sample);
void set_sample_labeller(void (*labeller)(std::int16_t sample, char* out, std::size_t size));

// The title of the graphics screen, for the displays that show one: a
// desktop window takes it when it opens. "crlocus" until it is set.
void set_graphics_title(const char* title);

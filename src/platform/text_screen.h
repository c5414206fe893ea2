// The terminal's text screen: the one way it is cleared, and a model of
// where the cursor stands, so that text lands where it would on a screen
// the program owned. The console and the displays both write through it.
#pragma once

#include <cstdint>
#include <string_view>

// Blanks the screen in the default colours and puts the cursor at the top
// left; on a terminal that cannot place its cursor it writes nothing of its
// own. before and after go out in the same write, with what is collected.
void clear_text_screen(std::string_view before = {}, std::string_view after = {});

// These collect their output until screen_flush.

// A character at the cursor, in the terminal's set: a Latin-1 code goes out
// as UTF-8 on a UTF-8 terminal and as the byte itself on an 8-bit one. At
// the right edge the cursor goes on at the start of the next line.
void screen_put(std::uint8_t character);
void screen_carriage_return();
// The cursor to the start of the next line; on the bottom line the screen
// scrolls up.
void screen_new_line();
// Cursor back, a blank, cursor back; from the start of a line back over the
// end of the line above, where the text wrapped.
void screen_erase_back();

// What was collected, in one write.
void screen_flush();

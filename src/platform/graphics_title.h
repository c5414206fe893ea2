// The title of the graphics screen, for the displays that show one: a
// desktop window takes it when it opens. "crlocus" until it is set.
#pragma once

void set_graphics_title(const char* title);

// The wait for the key that ends the picture, and what it watches besides
// the terminal.
#pragma once

// The open display's event connection. pump handles the display's events
// (repaint, resize, the reports the terminal sent) and tells whether a key
// was pressed in it or it was closed.
struct WaitHook {
    int fd = -1;
    bool (*pump)() = nullptr;
};
void set_wait_hook(WaitHook hook);
WaitHook wait_hook();

// Blocks until a typed byte waits (it is not taken), a key was pressed in
// the display, or the break flag is set. Every answer and report the
// terminal sends meanwhile goes to the display before the wait goes on.
void wait_for_typed_key();

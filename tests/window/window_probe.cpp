// Tries the window display from wherever this program was copied to, under
// the program's floating-point traps: exit code 0 when it opened and showed a
// picture, 3 when it did not open.
#include "platform/displays/all_displays.h"
#include "platform/extended.h"

int main() {
    setup_floating_point();
    std::unique_ptr<Display> display = make_window_display();
    if (!display->open()) return 3;
    static Framebuffer fb;
    display->show(fb);
    display->pump(fb);
    return 0;
}

/* The least a program can do for crlocus's dialogue with its picture in a
 * desktop window: the window created, unmapped, before the prompt; at Enter
 * it is mapped and the whole 640x480 picture put into it at once, then a
 * wait for a key on the terminal that leaves the key unread. Its figures
 * are the floor the window is measured against. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <math.h>
#include <stdlib.h>

#include "floor_dialogue.h"

#define WIDTH 640
#define HEIGHT 480

int main(void) {
    struct termios saved;
    const int tty = open_terminal(&saved);
    if (tty < 0) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 3;
    int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, WIDTH, HEIGHT, 0, 0,
                                   BlackPixel(d, screen));
    XStoreName(d, w, "floor");
    XSelectInput(d, w, StructureNotifyMask | KeyPressMask);
    GC gc = XCreateGC(d, w, 0, NULL);
    XSync(d, False);
    read_range_line(tty, &saved);
    put(tty, "\r\n", 2);

    XMapWindow(d, w);
    for (XEvent e;;) {
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }
    unsigned* pixels = calloc(WIDTH * HEIGHT, sizeof *pixels);
    for (int x = 40; x < WIDTH; ++x) pixels[429 * WIDTH + x] = 0xFFFFFF;
    for (int y = 0; y <= 439; ++y) pixels[y * WIDTH + 50] = 0xFFFFFF;
    for (int k = 1; k <= 500; ++k) {
        double x = 2 * M_PI * k * 1e-3, d2 = 1 + x * x;
        int px = 50 + (int)lrint(300 * x * x / d2), py = 429 - (int)lrint(300 * x / d2);
        if (px >= 0 && px < WIDTH && py >= 0 && py < HEIGHT) pixels[py * WIDTH + px] = 0x00AA00;
    }
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0, (char*)pixels,
                                 WIDTH, HEIGHT, 32, 0);
    XPutImage(d, w, gc, image, 0, 0, 0, 0, WIDTH, HEIGHT);
    XFlush(d);

    wait_for_key_and_restore(tty, &saved);
    XCloseDisplay(d);
    return 0;
}

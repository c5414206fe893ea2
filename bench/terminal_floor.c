/* The least a program can do for crlocus's dialogue: raw mode on the
 * terminal, the prompt, one typed line echoed, one picture of the size and
 * shape of crlocus's text picture at 80x24 cells (58x22 cells on black, a few
 * braille cells a row) written at once, a wait for a key that leaves the key
 * unread, the terminal restored. Its whole-run figures are the floor the
 * program is measured against. */
#include <stdio.h>

#include "floor_dialogue.h"

#define PICTURE_ROWS 22
#define PICTURE_CELLS 58 /* per row */
#define LIT_CELLS 5      /* per row */
#define BRAILLE_CELL "\xe2\xa1\x87"

int main(void) {
    struct termios saved;
    const int tty = open_terminal(&saved);
    if (tty < 0) return 2;
    read_range_line(tty, &saved);

    char picture[4096];
    size_t length = (size_t)sprintf(picture, "\r\n%s\x1b[?25l\x1b[40;97m", CLEAR);
    for (int row = 1; row <= PICTURE_ROWS; ++row) {
        length += (size_t)sprintf(picture + length, "\x1b[%d;12H", row);
        for (int cell = 0; cell < PICTURE_CELLS; ++cell)
            length +=
                (size_t)sprintf(picture + length, "%s", cell < LIT_CELLS ? BRAILLE_CELL : " ");
    }
    length += (size_t)sprintf(picture + length, "\x1b[0m");
    put(tty, picture, length);

    wait_for_key_and_restore(tty, &saved);
    return 0;
}

/* The least a program can do for crlocus's dialogue: raw mode on the
 * terminal, the prompt, one typed line echoed, one picture of the size and
 * shape of crlocus's text picture at 80x24 cells (58x22 cells on black, a few
 * braille cells a row) written at once, a wait for a key that leaves the key
 * unread, the terminal restored. Its whole-run figures are the floor the
 * program is measured against. */
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#define PROMPT "V jakem rozmezi frekvence chcete charakteristiku vykreslit : "
#define CLEAR "\x1b[0m\x1b[H\x1b[2J"
#define PICTURE_ROWS 22
#define PICTURE_CELLS 58 /* per row */
#define LIT_CELLS 5      /* per row */
#define BRAILLE_CELL "\xe2\xa1\x87"

static void put(int tty, const char* text, size_t length) {
    if (write(tty, text, length) != (ssize_t)length) _exit(1);
}

int main(void) {
    int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    struct termios saved, raw;
    if (tty < 0 || tcgetattr(tty, &saved) != 0) return 2;
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(tty, TCSANOW, &raw);

    put(tty, CLEAR PROMPT, strlen(CLEAR PROMPT));
    char c;
    while (read(tty, &c, 1) == 1 && c != '\r') put(tty, &c, 1);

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

    struct pollfd key = {tty, POLLIN, 0};
    poll(&key, 1, -1);
    put(tty, CLEAR "\x1b[?25h", strlen(CLEAR "\x1b[?25h"));
    tcsetattr(tty, TCSANOW, &saved);
    return 0;
}

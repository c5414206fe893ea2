/* The dialogue both floors share: the terminal in raw mode, the prompt, one
 * typed line echoed, a wait for a key that leaves the key unread, and the
 * terminal restored. */
#ifndef FLOOR_DIALOGUE_H
#define FLOOR_DIALOGUE_H

#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#define PROMPT "V jakem rozmezi frekvence chcete charakteristiku vykreslit : "
#define CLEAR "\x1b[0m\x1b[H\x1b[2J"

static void put(int tty, const char* text, size_t length) {
    if (write(tty, text, length) != (ssize_t)length) _exit(1);
}

/* The terminal, its settings before in *saved; -1 where there is none. */
static int open_terminal(struct termios* saved) {
    int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0 || tcgetattr(tty, saved) != 0) return -1;
    return tty;
}

/* Raw mode, the prompt, and the line typed up to Enter echoed. */
static void read_range_line(int tty, const struct termios* saved) {
    struct termios raw = *saved;
    cfmakeraw(&raw);
    tcsetattr(tty, TCSANOW, &raw);
    put(tty, CLEAR PROMPT, strlen(CLEAR PROMPT));
    char c;
    while (read(tty, &c, 1) == 1 && c != '\r') put(tty, &c, 1);
}

static void wait_for_key_and_restore(int tty, const struct termios* saved) {
    struct pollfd key = {tty, POLLIN, 0};
    poll(&key, 1, -1);
    put(tty, CLEAR "\x1b[?25h", strlen(CLEAR "\x1b[?25h"));
    tcsetattr(tty, TCSANOW, saved);
}

#endif

#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/runtime_error.h"

namespace {

constexpr int BREAK_SIGNALS[] = {SIGQUIT, SIGINT, SIGTERM, SIGHUP};
constexpr int SIGNAL_COUNT = sizeof BREAK_SIGNALS / sizeof BREAK_SIGNALS[0];

struct TerminalState {
    int fd = -1;
    termios saved{};
    bool modes_set = false;
    // Written by the signal handlers to wake a poll.
    int wake_read = -1;
    int wake_write = -1;
    struct sigaction saved_break_actions[SIGNAL_COUNT];
    struct sigaction saved_resize_action;
    struct sigaction saved_continue_action;
    bool handlers_installed = false;
    // Whole lines typed before raw mode was set: the driver has already
    // turned their Enter into a line feed.
    int cooked_left = 0;
    bool can_give_back = false;
};

TerminalState terminal;
volatile sig_atomic_t break_flag = 0;
volatile sig_atomic_t resize_flag = 0;
volatile sig_atomic_t continued_flag = 0;

void wake() {
    const int saved_errno = errno;
    const char byte = 0;
    // A full pipe already wakes the poll.
    if (write(terminal.wake_write, &byte, 1) < 0) {
    }
    errno = saved_errno;
}

void on_break(int) {
    break_flag = 1;
    wake();
}

void on_resize(int) {
    resize_flag = 1;
    wake();
}

void on_continue(int) {
    continued_flag = 1;
    wake();
}

void drain_wake_pipe() {
    char buffer[64];
    while (read(terminal.wake_read, buffer, sizeof buffer) > 0) {
    }
}

void remove_handlers() {
    if (!terminal.handlers_installed) return;
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        sigaction(BREAK_SIGNALS[i], &terminal.saved_break_actions[i], nullptr);
    }
    sigaction(SIGWINCH, &terminal.saved_resize_action, nullptr);
    sigaction(SIGCONT, &terminal.saved_continue_action, nullptr);
    terminal.handlers_installed = false;
}

void install_handlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_break;
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        sigaction(BREAK_SIGNALS[i], &action, &terminal.saved_break_actions[i]);
    }
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, &terminal.saved_resize_action);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, &terminal.saved_continue_action);
    terminal.handlers_installed = true;
    add_handler_remover(remove_handlers);
}

termios raw_modes(termios modes) {
    // Ctrl-S and Ctrl-Q are keys, CR stays CR.
    modes.c_iflag &= ~(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP);
    // ISIG stays on for the quit key alone: Ctrl-\ makes the terminal driver
    // empty its input and signal us. IEXTEN off makes Ctrl-V and Ctrl-O keys.
    modes.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
    modes.c_lflag |= ISIG;
    modes.c_cc[VINTR] = _POSIX_VDISABLE;
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (modes.c_cc[VQUIT] == _POSIX_VDISABLE) modes.c_cc[VQUIT] = 0x1C;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// The terminal hung up: the run can only end, as after SIGHUP.
void hung_up() {
    break_flag = 1;
}

// Waits for the terminal, a signal or the hook's descriptor.
struct Ready {
    bool terminal = false;
    bool woken = false;
};

Ready wait_ready(int timeout_ms, int other_fd) {
    pollfd fds[3] = {
        {terminal.fd, POLLIN, 0},
        {terminal.wake_read, POLLIN, 0},
        {other_fd, POLLIN, 0},
    };
    Ready ready;
    const int count = poll(fds, 3, timeout_ms);
    // A signal interrupted the poll: the caller looks at the flags and goes
    // on waiting for the time left.
    if (count < 0) {
        ready.woken = errno == EINTR;
        if (ready.woken) drain_wake_pipe();
        return ready;
    }
    if (count == 0) return ready;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) hung_up();
    ready.terminal = fds[0].revents != 0;
    ready.woken = fds[1].revents != 0;
    if (ready.woken) drain_wake_pipe();
    return ready;
}

// Newer kernels let only the administrator push input into a terminal,
// unless dev.tty.legacy_tiocsti allows it. Asked with no byte to push: where
// pushing is allowed the kernel only finds the byte's address bad.
bool push_back_works(int fd) {
    return ioctl(fd, TIOCSTI, nullptr) != 0 && errno == EFAULT;
}

}  // namespace

bool terminal_open() {
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) {
        close(fd);
        return false;
    }
    int wake_pipe[2];
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        return false;
    }
    terminal.fd = fd;
    terminal.saved = modes;
    terminal.wake_read = wake_pipe[0];
    terminal.wake_write = wake_pipe[1];
    install_handlers();
    terminal.can_give_back = push_back_works(fd);
    int cooked = 0;
    if ((modes.c_lflag & ICANON) && (modes.c_iflag & ICRNL) && ioctl(fd, FIONREAD, &cooked) == 0)
        terminal.cooked_left = cooked;
    const termios raw = raw_modes(modes);
    terminal.modes_set = tcsetattr(fd, TCSANOW, &raw) == 0;
    return true;
}

void terminal_restore() {
    // TCSANOW: input typed ahead stays for whatever reads the terminal next.
    if (terminal.modes_set) tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
    terminal.modes_set = false;
    remove_handlers();
}

void terminal_write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(terminal.fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{terminal.fd, POLLOUT, 0};
                poll(&p, 1, -1);
                continue;
            }
            // Console output reports no errors: a terminal that is gone
            // shows nothing.
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

int terminal_read_byte(int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (break_flag) return -2;
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        const Ready ready = wait_ready(wait_ms, -1);
        if (break_flag) return -2;
        if (ready.terminal) {
            // One byte per read: nothing past the key wanted is taken from
            // the terminal, so keys typed ahead stay for the shell.
            unsigned char byte;
            const ssize_t n = read(terminal.fd, &byte, 1);
            if (n == 1) {
                if (terminal.cooked_left > 0) {
                    --terminal.cooked_left;
                    if (byte == '\n') byte = '\r';
                }
                return byte;
            }
            if (n == 0 || (errno != EINTR && errno != EAGAIN)) hung_up();
            continue;
        }
        // A resize woke the wait: it goes on for the time left.
        if (!ready.woken) return -1;
    }
}

bool terminal_key_waiting() {
    pollfd p{terminal.fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

void terminal_discard_input() {
    terminal.cooked_left = 0;
    tcflush(terminal.fd, TCIFLUSH);
}

void terminal_give_back(std::string_view bytes) {
    if (!terminal.can_give_back) return;
    std::string all(bytes);
    pollfd p{terminal.fd, POLLIN, 0};
    unsigned char byte;
    while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN) && read(terminal.fd, &byte, 1) == 1)
        all += static_cast<char>(byte);
    for (const char c : all) {
        if (ioctl(terminal.fd, TIOCSTI, &c) != 0) break;
    }
}

TerminalSize terminal_size() {
    TerminalSize size;
    winsize w{};
    if (terminal.fd >= 0 && ioctl(terminal.fd, TIOCGWINSZ, &w) == 0) {
        if (w.ws_col > 0 && w.ws_row > 0) {
            size.columns = w.ws_col;
            size.rows = w.ws_row;
        }
        size.pixel_width = w.ws_xpixel;
        size.pixel_height = w.ws_ypixel;
    }
    return size;
}

bool break_pending() {
    return break_flag != 0;
}

void clear_break() {
    break_flag = 0;
}

bool take_resize() {
    if (!resize_flag) return false;
    resize_flag = 0;
    return true;
}

bool take_continued() {
    if (!continued_flag) return false;
    continued_flag = 0;
    return true;
}

void terminal_wait(int other_fd) {
    if (break_flag || terminal_key_waiting()) return;
    wait_ready(-1, other_fd);
}

bool terminal_in_foreground() {
    return terminal.fd >= 0 && tcgetpgrp(terminal.fd) == getpgrp();
}

#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/runtime_error.h"
#include "platform/write_all.h"

namespace {

constexpr int BREAK_SIGNALS[] = {SIGQUIT, SIGINT, SIGTERM, SIGHUP};
constexpr int SIGNAL_COUNT = sizeof BREAK_SIGNALS / sizeof BREAK_SIGNALS[0];

struct TerminalState {
    int fd = -1;
    termios saved{};
    termios raw{};
    // Read by the crash handlers too.
    volatile sig_atomic_t modes_set = 0;
    // Written by the signal handlers to wake a poll.
    int wake_read = -1;
    int wake_write = -1;
    struct sigaction saved_break_actions[SIGNAL_COUNT];
    struct sigaction saved_resize_action;
    struct sigaction saved_stop_action;
    struct sigaction saved_continue_action;
    bool handlers_installed = false;
    // Whole lines typed while the terminal was in its ordinary mode: the
    // driver has already turned their Enter into a line feed.
    int cooked_left = 0;
    bool can_give_back = false;
    // A continue not yet seen by a read, and not yet taken by take_continued.
    bool continue_unread = false;
    bool continue_untaken = false;
    // Written by the program, not yet by the terminal: output is held until
    // the program waits, then goes in one write.
    std::string held_output;
};

TerminalState terminal;

// Written out from the crash handlers too: a fixed buffer, set before use.
struct Release {
    char bytes[64];
    volatile sig_atomic_t size = 0;
};
Release release;
volatile sig_atomic_t break_flag = 0;
volatile sig_atomic_t resize_flag = 0;
volatile sig_atomic_t stop_flag = 0;
volatile sig_atomic_t continue_flag = 0;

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

// The stop waits for a point where no output is half written (see
// terminal_write), so that the shell's output does not land inside a
// control sequence.
void on_stop(int) {
    stop_flag = 1;
    wake();
}

void on_continue(int) {
    continue_flag = 1;
    wake();
}

// Async-signal-safe. Straight to the terminal: a stop or a crash may come
// in the middle of other output. A terminal that is gone keeps no modes.
void write_release() {
    write_all(terminal.fd, release.bytes, std::size_t(release.size));
}

// Async-signal-safe: a crash handler calls it.
void put_saved_modes_back() {
    if (!terminal.modes_set) return;
    write_release();
    tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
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
    sigaction(SIGTSTP, &terminal.saved_stop_action, nullptr);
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
    // Job control must not make other code's waits fail.
    action.sa_flags = SA_RESTART;
    action.sa_handler = on_stop;
    sigaction(SIGTSTP, &action, &terminal.saved_stop_action);
    // Where stops were ignored from the start, nothing would continue us.
    if (terminal.saved_stop_action.sa_handler == SIG_IGN)
        sigaction(SIGTSTP, &terminal.saved_stop_action, nullptr);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, &terminal.saved_continue_action);
    terminal.handlers_installed = true;
    add_handler_remover(remove_handlers);
    set_abnormal_end_hook(put_saved_modes_back);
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

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

// Raw input from the settings found now. From the background the terminal
// driver stops the process (SIGTTOU) until it is in the foreground again.
bool take_raw_modes(const termios& found) {
    int cooked = 0;
    if ((found.c_lflag & ICANON) && (found.c_iflag & ICRNL) &&
        ioctl(terminal.fd, FIONREAD, &cooked) == 0)
        terminal.cooked_left = cooked;
    int set;
    while ((set = tcsetattr(terminal.fd, TCSANOW, &terminal.raw)) != 0 && errno == EINTR) {
    }
    return set == 0;
}

// After a continue the settings are looked at again: a shell puts its own
// back when a job stops, whether the job could see the stop coming or not.
void take_terminal_back() {
    if (!continue_flag) return;
    continue_flag = 0;
    termios found{};
    if (terminal.modes_set && tcgetattr(terminal.fd, &found) == 0 &&
        !same_modes(found, terminal.raw))
        take_raw_modes(found);
    terminal.continue_unread = true;
    terminal.continue_untaken = true;
}

void write_held_output();

// The terminal as the shell had it, then the stop the signal asked for.
void stop_now() {
    stop_flag = 0;
    write_held_output();
    if (terminal.modes_set && tcgetpgrp(terminal.fd) == getpgrp()) {
        write_release();
        tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
    }
    struct sigaction ours;
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    raise(SIGTSTP);
    // Continued; in an orphaned process group the stop is ignored.
    sigaction(SIGTSTP, &ours, nullptr);
    continue_flag = 1;
}

void attend_job_control() {
    if (stop_flag) stop_now();
    take_terminal_back();
}

// Room on the terminal again, or false once a break or a hang-up ends the
// wait for it.
bool room_on_terminal(int fd) {
    if (break_flag) return false;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {terminal.wake_read, POLLIN, 0}};
    if (poll_until(fds, 2, NEVER) > 0 && fds[1].revents != 0) drain_wake_pipe();
    return !(fds[0].revents & (POLLERR | POLLHUP | POLLNVAL));
}

// A stop is taken before the first byte and after the last, never between
// two parts of one write: what the shell writes while we are stopped must not
// land inside one of our sequences. Console output reports no errors: a
// terminal that is gone shows nothing.
void write_held_output() {
    const std::string out = std::move(terminal.held_output);
    terminal.held_output.clear();
    if (out.empty()) return;
    attend_job_control();
    if (write_all(terminal.fd, out.data(), out.size(), {.wait_for_room = room_on_terminal}) != 0)
        return;
    attend_job_control();
}

// Waits for the terminal, a signal or the hook's descriptor.
struct Ready {
    bool terminal = false;
    bool woken = false;
};

// Output held goes out before a wait that finds nothing at once. A signal
// that ends the wait writes to the wake pipe.
Ready wait_ready(Clock::time_point until, int other_fd) {
    pollfd fds[3] = {
        {terminal.fd, POLLIN, 0},
        {terminal.wake_read, POLLIN, 0},
        {other_fd, POLLIN, 0},
    };
    Ready ready;
    int count = 0;
    if (poll_timeout(until) != 0 && !terminal.held_output.empty()) {
        count = poll_until(fds, 3, Clock::now());
        if (count == 0) write_held_output();
        // A break cut the write short; its wake is taken.
        if (break_flag) {
            ready.woken = true;
            return ready;
        }
    }
    if (count == 0) count = poll_until(fds, 3, until);
    if (count < 0) attend_job_control();
    if (count <= 0) return ready;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) hung_up();
    ready.terminal = fds[0].revents != 0;
    ready.woken = fds[1].revents != 0;
    if (ready.woken) drain_wake_pipe();
    attend_job_control();
    return ready;
}

std::string failure(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Newer kernels let only the administrator push input into a terminal,
// unless dev.tty.legacy_tiocsti allows it. Asked with no byte to push: where
// pushing is allowed the kernel only finds the byte's address bad.
bool push_back_works(int fd) {
    return ioctl(fd, TIOCSTI, nullptr) != 0 && errno == EFAULT;
}

}  // namespace

std::string terminal_open() {
    // Writes never block: a terminal that stops reading must not keep a
    // break from ending the run.
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    // Without a controlling terminal the kernel has no /dev/tty to give;
    // any other failure (no descriptor left, no permission) is one of its own.
    if (fd < 0)
        return errno == ENXIO ? "no controlling terminal (/dev/tty)"
                              : failure("cannot open /dev/tty", errno);
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) {
        const int error = errno;
        close(fd);
        return failure("cannot read the settings of /dev/tty", error);
    }
    int wake_pipe[2];
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        return failure("cannot make a pipe", error);
    }
    terminal.fd = fd;
    terminal.saved = modes;
    terminal.raw = raw_modes(modes);
    terminal.wake_read = wake_pipe[0];
    terminal.wake_write = wake_pipe[1];
    install_handlers();
    terminal.can_give_back = push_back_works(fd);
    terminal.modes_set = take_raw_modes(modes);
    return {};
}

void terminal_restore() {
    write_held_output();
    // TCSANOW: input typed ahead stays for whatever reads the terminal next.
    if (terminal.modes_set) {
        write_release();
        tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
    }
    terminal_set_release({});
    terminal.modes_set = 0;
    remove_handlers();
}

// While a break is pending the run is ending: what is written goes at once,
// while the break still cuts the write short where the terminal takes none.
void terminal_write(std::string_view bytes) {
    terminal.held_output += bytes;
    if (break_flag) write_held_output();
}

int terminal_read_byte(Clock::time_point until) {
    for (;;) {
        if (break_flag) return -2;
        const Ready ready = wait_ready(until, -1);
        if (break_flag) return -2;
        if (terminal.continue_unread) {
            terminal.continue_unread = false;
            return -2;
        }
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
    return poll_until(&p, 1, Clock::now()) == 1 && (p.revents & POLLIN);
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
    while (poll_until(&p, 1, Clock::now()) == 1 && (p.revents & POLLIN) &&
           read(terminal.fd, &byte, 1) == 1)
        all += static_cast<char>(byte);
    for (const char c : all) {
        if (ioctl(terminal.fd, TIOCSTI, &c) != 0) break;
    }
}

bool terminal_can_give_back() {
    return terminal.can_give_back;
}

void terminal_set_release(std::string_view off) {
    // Emptied first, so that a handler never writes half a sequence.
    release.size = 0;
    off = off.substr(0, sizeof release.bytes);
    std::copy(off.begin(), off.end(), release.bytes);
    release.size = sig_atomic_t(off.size());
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
    attend_job_control();
    terminal.continue_unread = false;
    if (!terminal.continue_untaken) return false;
    terminal.continue_untaken = false;
    return true;
}

void terminal_wait(int other_fd, Clock::time_point until) {
    if (break_flag || terminal_key_waiting()) return;
    wait_ready(until, other_fd);
}

bool terminal_in_foreground() {
    return terminal.fd >= 0 && tcgetpgrp(terminal.fd) == getpgrp();
}

// Whole runs of crlocus, of gnuplot drawing the same locus on its dumb
// terminal, and of a minimal C program with the same terminal dialogue, taken
// in turn on one pseudo-terminal size, so that a drift of the machine's speed
// hits all three alike. Each run is driven like a user would: wait for the
// prompt, type "0 500", Enter, wait for the picture, wait a while, press a key.
// With --moves, the terminal reports that many moves of the pointer to
// crlocus, spread over the wait and across the picture (the others would
// take a report for a key).
//
// The set-up says what the terminal is: one that answers the device
// attributes query (the default), one that answers nothing, a Linux console,
// a tmux pane with its passthrough on or off (a tmux server of the bench's
// own answers the program's questions; the pty plays the terminal tmux runs
// in), or a terminal without pixels on a display server where the picture
// goes to a window. In the window set-up the floor is a C program that made
// its window before the prompt, the picture counts as drawn once its axis
// shows in the window, and gnuplot does not run.
//
//   whole_process [--crlocus PATH] [--runs N] [--wait SECONDS] [--size COLSxROWS]
//                 [--display text|sixel|kitty|window|auto] [--moves N]
//                 [--setup answering|silent|linux|tmux-on|tmux-off|window]
//                 [--think SECONDS]
//
// --display is text but in the window set-up, where it is window. --think is
// the time between the prompt and the first key typed: 0 but in the window
// set-up, where it is 0.5.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/terminal_answers.h"

namespace {

constexpr char PROMPT[] = "V jakem rozmezi frekvence chcete charakteristiku vykreslit : ";
constexpr char TYPED[] = "0 500";
// gnuplot's pause ends on a line end only, so Enter is the key for every run.
constexpr char KEY[] = "\r";
// The picture is taken as written once the program has been silent this long.
constexpr int QUIET_MS = 30;
// A program that shows nothing for this long is broken, not slow.
constexpr int STALL_MS = 5000;
// Where the picture's vertical axis is, in the window.
constexpr int AXIS_X = 50;
constexpr int AXIS_Y = 100;

// What the terminal is, and what it says.
struct Setup {
    std::string name;
    std::string term = "xterm-256color";
    std::string reply;                  // to the device attributes request; empty for none
    const char* passthrough = nullptr;  // a tmux pane: its allow-passthrough
    bool window = false;
};

double now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "whole_process: %s\n", what.c_str());
    std::exit(1);
}

struct Subject {
    std::string name;
    std::vector<std::string> argv;
};

struct Run {
    double cpu_ms;
    double rss_mib;
    double page_faults;
    double prompt_ms;
    double picture_ms;
    double wait_cpu_ms;
    double picture_bytes;  // everything written from Enter to the picture's end
};

// A tmux server of the bench's own, for the program's questions to tmux.
class TmuxServer {
  public:
    explicit TmuxServer(const char* passthrough) {
        socket_ = "/tmp/crlocus-bench-tmux-" + std::to_string(getpid());
        const std::string tmux = "tmux -S " + socket_ + " -f /dev/null ";
        if (std::system((tmux + "new-session -d -s bench -x 80 -y 24").c_str()) != 0 ||
            std::system((tmux + "set -g allow-passthrough " + passthrough).c_str()) != 0)
            fail("tmux does not start");
        FILE* pid = popen((tmux + "display -p '#{pid}'").c_str(), "r");
        char line[32] = "";
        if (!pid || !std::fgets(line, sizeof line, pid)) fail("tmux says no pid");
        pclose(pid);
        line[std::strcspn(line, "\n")] = '\0';
        env_ = {"TMUX=" + socket_ + "," + line + ",0", "TMUX_PANE=%0"};
    }
    ~TmuxServer() {
        if (std::system(("tmux -S " + socket_ + " kill-server").c_str()) != 0) {
        }
    }
    const std::vector<std::string>& env() const { return env_; }

  private:
    std::string socket_;
    std::vector<std::string> env_;
};

// A virtual X server for the window set-up, and a watch on its windows.
class XWatch {
  public:
    XWatch() {
        for (int n = 90; n < 120 && !d_; ++n) {
            name_ = ":" + std::to_string(n);
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (access(lock.c_str(), F_OK) == 0) continue;
            pid_ = fork();
            if (pid_ == 0) {
                execlp("Xvfb", "Xvfb", name_.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                       "tcp", "-noreset", nullptr);
                _exit(127);
            }
            for (int i = 0; i < 200 && !d_; ++i) {
                usleep(10000);
                d_ = XOpenDisplay(name_.c_str());
            }
        }
        if (!d_) fail("Xvfb does not start");
        XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
        XSync(d_, True);
    }
    ~XWatch() {
        XCloseDisplay(d_);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& name() const { return name_; }

    // Forgets the windows mapped so far.
    void forget() { XSync(d_, True); }

    // Waits until a window is mapped and shows the picture's axis; the time
    // it was first seen so.
    double picture_drawn() {
        const double deadline = now_ms() + STALL_MS;
        Window shown = 0;
        while (now_ms() < deadline) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == MapNotify) shown = e.xmap.window;
            }
            if (shown) {
                // A window with room shows the picture scaled by a whole
                // number: the axis pixel is where the scale puts it.
                XWindowAttributes a{};
                if (!XGetWindowAttributes(d_, shown, &a)) continue;
                const int scale = std::max(1, a.width / 640);
                XImage* pixel =
                    XGetImage(d_, shown, AXIS_X * scale, AXIS_Y * scale, 1, 1, AllPlanes, ZPixmap);
                const bool drawn = pixel && XGetPixel(pixel, 0, 0) == 0xFFFFFF;
                if (pixel) XDestroyImage(pixel);
                if (drawn) return now_ms();
            } else {
                pollfd p{ConnectionNumber(d_), POLLIN, 0};
                poll(&p, 1, 50);
            }
        }
        fail("no window with the picture");
    }

  private:
    Display* d_ = nullptr;
    pid_t pid_ = -1;
    std::string name_;
};

// One program on the master side of a pseudo-terminal.
class Session {
  public:
    Session(const Subject& subject, winsize size, const std::vector<std::string>& settings,
            const std::string& reply)
        : terminal_(reply) {
        int stamp[2];
        if (pipe2(stamp, O_CLOEXEC) != 0) fail("pipe2");
        std::vector<char*> argv;
        for (const std::string& a : subject.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Only what the set-up says: no DISPLAY, no TMUX otherwise.
        std::vector<char*> env;
        for (const std::string& e : settings) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) fail("forkpty");
        if (pid_ == 0) {
            const double at = now_ms();
            if (write(stamp[1], &at, sizeof at) != sizeof at) _exit(127);
            execve(argv[0], argv.data(), env.data());
            _exit(127);
        }
        close(stamp[1]);
        stamp_ = stamp[0];
        name_ = subject.name;
    }

    ~Session() {
        close(master_);
        close(stamp_);
    }

    double exec_ms() {
        double at = 0;
        if (read(stamp_, &at, sizeof at) != sizeof at) fail(name_ + ": could not be started");
        return at;
    }

    void type(std::string_view keys) {
        if (write(master_, keys.data(), keys.size()) != ssize_t(keys.size())) fail("write to pty");
    }

    // Reads until the output from `from` on holds `text`; the time of the
    // read that completed it.
    double read_until(std::string_view text, std::size_t from) {
        const double deadline = now_ms() + STALL_MS;
        while (out_.find(text, from) == std::string::npos) {
            if (!take_output(int(deadline - now_ms())))
                fail(name_ + ": no \"" + std::string(text) + "\"");
        }
        return last_read_ms_;
    }

    // Reads until more than at_least bytes came after from and the program
    // has been silent for quiet_ms since; the time of the last byte.
    double read_until_quiet(int quiet_ms, std::size_t from = 0, std::size_t at_least = 0) {
        const double deadline = now_ms() + STALL_MS;
        while (out_.size() - from <= at_least)
            if (!take_output(int(deadline - now_ms()))) fail(name_ + ": no picture");
        while (take_output(quiet_ms))
            if (now_ms() > deadline) fail(name_ + ": never stops writing");
        return last_read_ms_;
    }

    // Reads whatever comes for ms, or until the terminal closes.
    void read_for(double ms) {
        const double end = now_ms() + ms;
        while (now_ms() < end && take_output(int(end - now_ms()) + 1)) {
        }
    }

    double cpu_ms() const {
        clockid_t clock;
        timespec t;
        if (clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &t) != 0)
            fail(name_ + ": its CPU clock cannot be read");
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }

    // Reads what is left until the terminal closes, then reaps the program.
    rusage finish() {
        while (take_output(STALL_MS)) {
        }
        rusage usage{};
        int status = 0;
        if (wait4(pid_, &status, 0, &usage) != pid_) fail("wait4");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail(name_ + ": ended with status " + std::to_string(status));
        return usage;
    }

    std::size_t output_size() const { return out_.size(); }

  private:
    // False when nothing came within timeout_ms or the terminal closed.
    bool take_output(int timeout_ms) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, std::max(timeout_ms, 0)) <= 0) return false;
        char buffer[65536];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;  // EIO once the last holder of the terminal is gone
        last_read_ms_ = now_ms();
        out_.append(buffer, std::size_t(n));
        const std::string answers = terminal_.answer(std::string_view(buffer, std::size_t(n)));
        if (!answers.empty()) type(answers);
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int stamp_ = -1;
    std::string name_;
    std::string out_;
    TerminalAnswers terminal_;
    double last_read_ms_ = 0;
};

// The i-th of n moves: along the diagonal of the screen, cell by cell.
std::string motion_report(int i, int n, winsize size) {
    const int column = 1 + int(std::int64_t{i} * size.ws_col / n);
    const int row = 1 + int(std::int64_t{i} * (size.ws_row - 2) / n);
    return "\x1b[<35;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

Run run_once(const Subject& subject, winsize size, double wait_s, double think_s, int moves,
             const std::vector<std::string>& settings, const std::string& reply, XWatch* x) {
    Session session(subject, size, settings, reply);
    Run run{};
    const double prompt_at = session.read_until(PROMPT, 0);
    if (think_s > 0) session.read_for(think_s * 1e3);
    std::size_t mark = session.output_size();
    session.type(TYPED);
    session.read_until(TYPED, mark);

    mark = session.output_size();
    const double enter_at = now_ms();
    if (x) x->forget();
    session.type("\r");
    if (x) {
        run.picture_ms = x->picture_drawn() - enter_at;
        session.read_until_quiet(QUIET_MS);
    } else {
        // More than the echo of Enter.
        run.picture_ms = session.read_until_quiet(QUIET_MS, mark, 16) - enter_at;
    }
    run.picture_bytes = double(session.output_size() - mark);

    const double cpu_before = session.cpu_ms();
    if (moves > 0 && subject.name == "crlocus") {
        for (int i = 0; i < moves; ++i) {
            session.read_for(wait_s * 1e3 / moves);
            session.type(motion_report(i, moves, size));
        }
    } else {
        session.read_for(wait_s * 1e3);
    }
    run.wait_cpu_ms = session.cpu_ms() - cpu_before;
    session.type(KEY);

    const rusage usage = session.finish();
    run.prompt_ms = prompt_at - session.exec_ms();
    run.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.rss_mib = usage.ru_maxrss / 1024.0;
    run.page_faults = double(usage.ru_minflt + usage.ru_majflt);
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// gnuplot on its dumb terminal, the same 500 frequencies as crlocus for
// "0 500": f = F_LOW + k (F_HIGH - F_LOW) / 500 for k = 1 .. 500, x = 2 pi f RC.
std::string gnuplot_script(winsize size) {
    // One line: gnuplot takes commands given on -e only when ';' parts them.
    return "set term dumb size " + std::to_string(size.ws_col) + "," + std::to_string(size.ws_row) +
           "; F_LOW = 0; F_HIGH = 500; RC = 1e-3"
           "; set parametric; set samples 500"
           "; set trange [F_LOW + (F_HIGH - F_LOW) / 500.0 : F_HIGH]"
           "; H(f) = {0,1} * 2 * pi * f * RC / (1 + {0,1} * 2 * pi * f * RC)"
           "; pause -1 \"" +
           std::string(PROMPT) +
           "\"; plot real(H(t)), imag(H(t)) with points notitle"
           "; pause -1";
}

void usage() {
    std::fprintf(stderr,
                 "usage: whole_process [--crlocus PATH] [--runs N] [--wait SECONDS] "
                 "[--size COLSxROWS] [--display text|sixel|kitty|window|auto] [--moves N]\n"
                 "       [--setup answering|silent|linux|tmux-on|tmux-off|window] "
                 "[--think SECONDS]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string crlocus = CRLOCUS_PATH;
    int runs = 11;
    double wait_s = 0.2;
    winsize size{24, 80, 0, 0};
    std::string display;
    std::string setup_name = "answering";
    double think_s = -1;
    int moves = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 == argc) usage();
        const char* value = argv[++i];
        if (option == "--crlocus") {
            crlocus = value;
        } else if (option == "--runs") {
            runs = std::atoi(value);
        } else if (option == "--wait") {
            wait_s = std::atof(value);
        } else if (option == "--display") {
            display = value;
        } else if (option == "--setup") {
            setup_name = value;
        } else if (option == "--think") {
            think_s = std::atof(value);
        } else if (option == "--moves") {
            moves = std::atoi(value);
        } else if (option == "--size") {
            unsigned columns = 0, rows = 0;
            if (std::sscanf(value, "%ux%u", &columns, &rows) != 2) usage();
            size.ws_col = (unsigned short)columns;
            size.ws_row = (unsigned short)rows;
        } else {
            usage();
        }
    }
    if (runs < 1 || wait_s < 0 || moves < 0 || size.ws_col == 0 || size.ws_row == 0) usage();

    const Setup setups[] = {
        {"answering", "xterm-256color", std::string(TerminalAnswers::PLAIN_DEVICE_ATTRIBUTES)},
        {"silent", "xterm-256color", ""},
        {"linux", "linux", "\x1b[?6c"},
        {"tmux-on", "tmux-256color", std::string(TerminalAnswers::PLAIN_DEVICE_ATTRIBUTES), "on"},
        {"tmux-off", "tmux-256color", "", "off"},
        {"window", "xterm-256color", std::string(TerminalAnswers::PLAIN_DEVICE_ATTRIBUTES), nullptr,
         true},
    };
    const Setup* setup = nullptr;
    for (const Setup& s : setups)
        if (s.name == setup_name) setup = &s;
    if (!setup) usage();
    // A window is made ready while the user types, which takes a person
    // longer than this.
    if (think_s < 0) think_s = setup->window ? 0.5 : 0;
    // The display the set-up is about, unless told.
    if (display.empty()) display = setup->window ? "window" : "text";
    std::vector<std::string> settings = {"TERM=" + setup->term, "LANG=C.UTF-8",
                                         "PATH=/usr/bin:/bin", "CRLOCUS_DISPLAY=" + display};
    std::unique_ptr<TmuxServer> tmux;
    if (setup->passthrough) {
        tmux = std::make_unique<TmuxServer>(setup->passthrough);
        settings.insert(settings.end(), tmux->env().begin(), tmux->env().end());
    }
    std::unique_ptr<XWatch> x;
    if (setup->window) {
        x = std::make_unique<XWatch>();
        settings.push_back("DISPLAY=" + x->name());
    }

    std::vector<Subject> subjects = {
        {"crlocus", {crlocus}},
        {"gnuplot", {"/usr/bin/gnuplot", "-e", gnuplot_script(size)}},
        {"floor", {setup->window ? WINDOW_FLOOR_PATH : FLOOR_PATH}},
    };
    constexpr std::size_t CRLOCUS = 0, GNUPLOT = 1, FLOOR = 2;

    // One round runs each program once, the order turning from round to
    // round; the first round warms the caches and is not counted.
    std::vector<std::vector<Run>> results(subjects.size());
    for (int round = 0; round <= runs; ++round) {
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            const std::size_t s = (i + std::size_t(round)) % subjects.size();
            // gnuplot draws no window.
            if (setup->window && s == GNUPLOT) continue;
            const Run run = run_once(subjects[s], size, wait_s, think_s, moves, settings,
                                     setup->reply, x.get());
            if (round > 0) results[s].push_back(run);
        }
    }

    struct Figure {
        const char* name;
        double Run::*field;
        const char* goal;
        int decimals;
    };
    const Figure figures[] = {
        {"CPU, whole run (ms)", &Run::cpu_ms, "<= 0.10x gnuplot", 3},
        {"peak RSS (MiB)", &Run::rss_mib, "<= 0.10x gnuplot", 3},
        {"page faults", &Run::page_faults, "", 0},
        {"start to prompt (ms)", &Run::prompt_ms, "<= floor + 0.5", 3},
        {"Enter to picture (ms)", &Run::picture_ms, "<= floor + 0.5", 3},
        {"CPU during wait (ms)", &Run::wait_cpu_ms, "0", 3},
        {"bytes from Enter", &Run::picture_bytes, "", 0},
    };
    std::printf(
        "%d rounds on a %ux%u pty (%s), think %.2f s, wait %.2f s, crlocus's %s display, %d "
        "pointer moves; medians, ratio and difference by round\n",
        runs, size.ws_col, size.ws_row, setup->name.c_str(), think_s, wait_s, display.c_str(),
        moves);
    std::printf("crlocus: %s\n", crlocus.c_str());
    std::printf("%-22s %9s %9s %9s %9s %9s   %s\n", "", "crlocus", "gnuplot", "floor", "c/gnuplot",
                "c-floor", "goal");
    for (const Figure& f : figures) {
        std::vector<double> ratio, difference;
        for (int r = 0; r < runs; ++r) {
            const double c = results[CRLOCUS][r].*f.field;
            const double g = setup->window ? 0 : results[GNUPLOT][r].*f.field;
            if (g > 0) ratio.push_back(c / g);
            difference.push_back(c - results[FLOOR][r].*f.field);
        }
        auto column = [&](std::size_t s) {
            std::vector<double> v;
            for (const Run& run : results[s]) v.push_back(run.*f.field);
            return v.empty() ? 0.0 : median(v);
        };
        // No ratio to a figure that was 0 in some round.
        char ratio_text[16] = "-";
        if (int(ratio.size()) == runs)
            std::snprintf(ratio_text, sizeof ratio_text, "%.3f", median(ratio));
        const int d = f.decimals;
        std::printf("%-22s %9.*f %9.*f %9.*f %9s %+9.*f   %s\n", f.name, d, column(CRLOCUS), d,
                    column(GNUPLOT), d, column(FLOOR), ratio_text, d, median(difference), f.goal);
    }
}

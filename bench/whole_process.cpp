// Whole runs of crlocus, of gnuplot drawing the same locus on its dumb
// terminal, and of a minimal C program with the same terminal dialogue, taken
// in turn on one pseudo-terminal size, so that a drift of the machine's speed
// hits all three alike. Each run is driven like a user would: wait for the
// prompt, type "0 500", Enter, wait for the picture, wait a while, press a key.
// With --moves, the terminal reports that many moves of the pointer to
// crlocus, spread over the wait and across the picture (the others would
// take a report for a key).
//
//   whole_process [--crlocus PATH] [--runs N] [--wait SECONDS] [--size COLSxROWS]
//                 [--display text|sixel|kitty] [--moves N]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// One program on the master side of a pseudo-terminal.
class Session {
  public:
    Session(const Subject& subject, winsize size, const std::string& display) {
        int stamp[2];
        if (pipe2(stamp, O_CLOEXEC) != 0) fail("pipe2");
        std::vector<char*> argv;
        for (const std::string& a : subject.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // No DISPLAY, no TMUX: a plain terminal.
        const std::string display_setting = "CRLOCUS_DISPLAY=" + display;
        char* env[] = {const_cast<char*>("TERM=xterm-256color"), const_cast<char*>("LANG=C.UTF-8"),
                       const_cast<char*>("PATH=/usr/bin:/bin"),
                       const_cast<char*>(display_setting.c_str()), nullptr};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) fail("forkpty");
        if (pid_ == 0) {
            const double at = now_ms();
            if (write(stamp[1], &at, sizeof at) != sizeof at) _exit(127);
            execve(argv[0], argv.data(), env);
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

    // Reads until the program has been silent for quiet_ms; the time of the
    // last byte.
    double read_until_quiet(int quiet_ms) {
        const double deadline = now_ms() + STALL_MS;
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

Run run_once(const Subject& subject, winsize size, double wait_s, const std::string& display,
             int moves) {
    Session session(subject, size, display);
    Run run{};
    const double prompt_at = session.read_until(PROMPT, 0);
    std::size_t mark = session.output_size();
    session.type(TYPED);
    session.read_until(TYPED, mark);

    mark = session.output_size();
    const double enter_at = now_ms();
    session.type("\r");
    run.picture_ms = session.read_until_quiet(QUIET_MS) - enter_at;
    run.picture_bytes = double(session.output_size() - mark);
    if (run.picture_bytes == 0) fail(subject.name + ": no picture");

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
                 "[--size COLSxROWS] [--display text|sixel|kitty] [--moves N]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string crlocus = CRLOCUS_PATH;
    int runs = 11;
    double wait_s = 0.2;
    winsize size{24, 80, 0, 0};
    std::string display = "text";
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

    const std::vector<Subject> subjects = {
        {"crlocus", {crlocus}},
        {"gnuplot", {"/usr/bin/gnuplot", "-e", gnuplot_script(size)}},
        {"floor", {FLOOR_PATH}},
    };
    constexpr std::size_t CRLOCUS = 0, GNUPLOT = 1, FLOOR = 2;

    // One round runs each program once, the order turning from round to
    // round; the first round warms the caches and is not counted.
    std::vector<std::vector<Run>> results(subjects.size());
    for (int round = 0; round <= runs; ++round) {
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            const std::size_t s = (i + std::size_t(round)) % subjects.size();
            const Run run = run_once(subjects[s], size, wait_s, display, moves);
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
        "%d rounds on a %ux%u pty, wait %.2f s, crlocus's %s display, %d pointer moves; "
        "medians, ratio and difference by round\n",
        runs, size.ws_col, size.ws_row, wait_s, display.c_str(), moves);
    std::printf("crlocus: %s\n", crlocus.c_str());
    std::printf("%-22s %9s %9s %9s %9s %9s   %s\n", "", "crlocus", "gnuplot", "floor", "c/gnuplot",
                "c-floor", "goal");
    for (const Figure& f : figures) {
        std::vector<double> ratio, difference;
        for (int r = 0; r < runs; ++r) {
            const double c = results[CRLOCUS][r].*f.field;
            const double g = results[GNUPLOT][r].*f.field;
            if (g > 0) ratio.push_back(c / g);
            difference.push_back(c - results[FLOOR][r].*f.field);
        }
        auto column = [&](std::size_t s) {
            std::vector<double> v;
            for (const Run& run : results[s]) v.push_back(run.*f.field);
            return median(v);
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

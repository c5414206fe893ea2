// The program under signals: job control from a shell, break signals while
// the terminal takes no output, and the abnormal ends. A shell records the
// terminal's settings (stty -g) before and after each run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver.h"
#include "support/program_command.h"
#include "support/program_screen.h"
#include "support/pty_session.h"
#include "support/range_prompt.h"
#include "support/recorded_run.h"
#include "support/test_names.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WAIT_MS = 10000;

// Whether the process, sleeping, waits for the terminal to take its output:
// whatever was typed is read, and (natively) it is in poll(2) for room to
// write on one of its descriptors, read from its memory. The terminal is
// opened without blocking, so a write asleep is only a moment's wait for a
// lock, an echo's as well as a picture's. Under QEMU the system calls /proc
// shows are the emulator's own, so a cross build goes by the sleep and the
// input queue alone.
bool waits_to_write(pid_t pid, int terminal) {
    int typed = -1;
    if (process_state(pid) != 'S' || ioctl(terminal, FIONREAD, &typed) != 0 || typed != 0)
        return false;
#if defined(__x86_64__)
    const std::string proc = "/proc/" + std::to_string(pid);
    std::istringstream call(read_file(proc + "/syscall"));
    long number = -1;
    std::string fds_at, count;
    call >> number >> fds_at >> count;
    if ((number != SYS_poll && number != SYS_ppoll) || count.empty()) return false;
    std::vector<pollfd> fds(std::stoul(count, nullptr, 16));
    const int memory = open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    const auto size = static_cast<ssize_t>(fds.size() * sizeof(pollfd));
    const bool read_all =
        memory >= 0 && pread(memory, fds.data(), size, std::stol(fds_at, nullptr, 16)) == size;
    if (memory >= 0) close(memory);
    return read_all && std::any_of(fds.begin(), fds.end(),
                                   [](const pollfd& p) { return (p.events & POLLOUT) != 0; });
#else
    return true;
#endif
}

bool raw_input(const termios& t) {
    return (t.c_lflag & (ECHO | ICANON)) == 0;
}

// ---- job control ----

// A job-control shell that leaves the settings alone (dash): what the
// terminal holds while the program is stopped is what the program left. The
// shell brings it back to the foreground when told to.
TEST(ConsoleJobControl, AStopPutsTheSettingsBackAndAContinueTakesRawInputAgain) {
    RecordedRun run("set -m; " + program_shell_command(CRLOCUS_BINARY) +
                        "; until [ -e {dir}/go ]; do sleep 0.05; done; fg",
                    program_options("none"));
    PtySession& s = run.session();
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.type("12 ");
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().col == PROMPT_LENGTH + 3; }, WAIT_MS));
    const pid_t program = run.program();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(raw_input(s.terminal_settings()));

    kill(program, SIGTSTP);
    ASSERT_TRUE(eventually([&] { return process_state(program) == 'T'; }, WAIT_MS));
    EXPECT_FALSE(raw_input(s.terminal_settings()));

    std::ofstream(run.file("go")).put('\n');
    ASSERT_TRUE(eventually([&] { return raw_input(s.terminal_settings()); }, WAIT_MS));
    s.type("34\r");
    EXPECT_EQ(run.status(), "1\n");
    s.wait_exit(WAIT_MS);
    EXPECT_EQ(s.row_text(0), PROMPT + "12 34");
    EXPECT_TRUE(run.settings_kept())
        << read_file(run.file("before")) << read_file(run.file("after"));
}

// A job-control shell puts its own settings back when a job stops, also
// after a SIGSTOP the job cannot see coming, and gives the terminal back on
// fg: the program takes raw input again and draws the dialogue anew.
class ConsoleJobControl : public testing::TestWithParam<int> {};

TEST_P(ConsoleJobControl, StoppedAndContinuedUnderBash) {
    const int stop_signal = GetParam();
    const TempDir temp;
    const std::string& dir = temp.path();
    PtyOptions options = program_options("text");
    options.set("PS1=bash$ ").set("HISTFILE=/dev/null");
    PtySession s("/bin/bash", {"--norc", "--noprofile", "-i"}, options);
    ASSERT_TRUE(s.wait_for_text("bash$", WAIT_MS)) << s.screen_text();
    s.type("stty -g > " + dir + "/before\r");
    ASSERT_TRUE(s.wait_for([&] { return !read_file(dir + "/before").empty(); }, WAIT_MS));
    s.type(program_shell_command(CRLOCUS_BINARY) + "\r");
    ASSERT_TRUE(prompt_shown(s, WAIT_MS)) << s.screen_text();
    s.type("12 ");
    // The blank read too: the cursor behind it.
    ASSERT_TRUE(s.wait_for(
        [&] { return s.row_text(0) == PROMPT + "12" && s.cursor().col == PROMPT_LENGTH + 3; },
        WAIT_MS));

    const auto stop_and_fg = [&] {
        pid_t job = -1;
        ioctl(s.master_fd(), TIOCGPGRP, &job);
        ASSERT_NE(job, s.pid());
        kill(-job, stop_signal);
        ASSERT_TRUE(s.wait_for_text("Stopped", WAIT_MS)) << s.screen_text();
        s.type("fg\r");
    };
    stop_and_fg();
    if (HasFatalFailure()) return;
    // Drawn again: the prompt and the line so far on a cleared screen.
    ASSERT_TRUE(s.wait_for([&] { return s.row_text(0) == PROMPT + "12" && s.row_text(1).empty(); },
                           WAIT_MS))
        << s.screen_text();
    EXPECT_TRUE(raw_input(s.terminal_settings()));
    // Echoed once, and Enter ends the line.
    s.type("34");
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().col == PROMPT_LENGTH + 5; }, WAIT_MS))
        << s.screen_text() << "lflag " << std::hex << s.terminal_settings().c_lflag;
    s.settle(100, WAIT_MS);
    EXPECT_EQ(s.row_text(0), PROMPT + "12 34");
    s.type("\r");
    ASSERT_TRUE(picture_shown(s)) << s.screen_text();

    // In the wait: keys neither echo onto the picture nor wait for a line.
    stop_and_fg();
    if (HasFatalFailure()) return;
    // Back in the foreground (bash's own line editing is raw-like too).
    ASSERT_TRUE(s.wait_for(
        [&] {
            pid_t foreground = -1;
            ioctl(s.master_fd(), TIOCGPGRP, &foreground);
            return foreground != s.pid() && raw_input(s.terminal_settings());
        },
        WAIT_MS));
    s.type("q");
    // The q stays for bash, which takes it into its line: Ctrl-U drops it.
    ASSERT_TRUE(s.wait_for_text("bash$ q", WAIT_MS)) << s.screen_text();
    s.type(
        "\x15"
        "echo $? > " +
        dir + "/code; stty -g > " + dir + "/after\r");
    ASSERT_TRUE(s.wait_for([&] { return !read_file(dir + "/after").empty(); }, WAIT_MS));
    EXPECT_EQ(read_file(dir + "/code"), "0\n");
    EXPECT_EQ(read_file(dir + "/after"), read_file(dir + "/before"));
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleJobControl, testing::Values(SIGTSTP, SIGSTOP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTSTP ? "SIGTSTP" : "SIGSTOP");
                         });

// A stop from outside while a picture's write waits for the terminal: the
// picture is written to its end before the program stops, so that what the
// shell writes next cannot land inside one of its sequences. The picture of
// a large terminal, left unread, fills the terminal's buffers halfway
// through.
TEST(ConsoleJobControl, AStopWaitsUntilNoOutputIsHalfWritten) {
    PtyOptions options = program_options("text");
    options.rows = 124;
    options.cols = 330;
    RecordedRun run("set -m; " + program_shell_command(CRLOCUS_BINARY) +
                        "; until [ -e {dir}/go ]; do sleep 0.05; done; fg",
                    options);
    PtySession& s = run.session();
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    const pid_t program = run.program();
    ASSERT_GT(program, 0);
    s.type("10 1000\r");
    // The write's own wait for the terminal.
    const int terminal = open(run.tty().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(terminal, 0);
    // The picture's, not an echo's: its bytes wait unread at the other end.
    const bool waits = eventually(
        [&] {
            int unread = 0;
            return ioctl(s.master_fd(), FIONREAD, &unread) == 0 && unread >= 1024 &&
                   waits_to_write(program, terminal);
        },
        WAIT_MS);
    close(terminal);
    ASSERT_TRUE(waits);

    kill(program, SIGTSTP);
    ASSERT_TRUE(s.wait_for([&] { return process_state(program) == 'T'; }, WAIT_MS));
    s.settle(100, WAIT_MS);
    // The picture ends with the colours' reset; the stop itself may turn
    // modes off after it, each a whole sequence.
    const std::string& output = s.output();
    const std::size_t end = output.rfind("\x1b[0m");
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(std::regex_match(output.substr(end + 4), std::regex("(\x1b\\[\\?[0-9]+[hl])*")))
        << output.substr(output.size() - 40);

    std::ofstream(run.file("go")).put('\n');
    ASSERT_TRUE(s.wait_for([&] { return process_state(program) == 'S'; }, WAIT_MS));
    s.type("q");
    EXPECT_TRUE(s.wait_exit(WAIT_MS));
    EXPECT_EQ(run.status(), "0\n");
}

// ---- break signals while the terminal takes no output ----

struct BlockedCase {
    const char* what;
    int signal;
    bool flow_control;  // output stopped (as Ctrl-S would); else the buffer is full
    bool in_picture;    // a redraw of the picture blocks; else an echo
};

void PrintTo(const BlockedCase& c, std::ostream* os) {
    *os << c.what;
}

class ConsoleBlockedOutput : public testing::TestWithParam<BlockedCase> {};

TEST_P(ConsoleBlockedOutput, ABreakSignalEndsTheRun) {
    const BlockedCase& c = GetParam();
    RecordedRun run(program_shell_command(CRLOCUS_BINARY),
                    program_options(c.in_picture ? "text" : "none"));
    PtySession& s = run.session();
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    if (c.in_picture) {
        s.type("10 1000\r");
        ASSERT_TRUE(picture_shown(s));
    }
    const pid_t program = run.program();
    ASSERT_GT(program, 0);

    const int terminal = open(run.tty().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(terminal, 0);
    if (c.flow_control) {
        tcflow(terminal, TCOOFF);
    } else {
        // Nobody reads the other end from here on. The kernel moves output
        // on between its buffers a moment later: full is when a pause made
        // no room.
        const std::string filler(4096, 'x');
        for (bool took = true; took;) {
            took = false;
            while (write(terminal, filler.data(), filler.size()) > 0) took = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (c.in_picture) {
        // A new size: the picture is drawn again.
        winsize size{};
        ioctl(s.master_fd(), TIOCGWINSZ, &size);
        size.ws_col = 100;
        ioctl(s.master_fd(), TIOCSWINSZ, &size);
    } else {
        s.type("1");
    }
    // Until it sleeps in a write to the terminal.
    EXPECT_TRUE(eventually([&] { return waits_to_write(program, terminal); }, WAIT_MS))
        << "state " << process_state(program) << ", in system call "
        << read_file("/proc/" + std::to_string(program) + "/syscall");
    kill(program, c.signal);
    EXPECT_EQ(run.status(WAIT_MS), "255\n");
    if (c.flow_control) tcflow(terminal, TCOON);
    close(terminal);
    EXPECT_TRUE(s.wait_exit(WAIT_MS));
    EXPECT_TRUE(run.settings_kept())
        << read_file(run.file("before")) << read_file(run.file("after"));
}

const BlockedCase BLOCKED_CASES[] = {
    {"SIGTERM stopped echo", SIGTERM, true, false},
    {"SIGINT stopped echo", SIGINT, true, false},
    {"SIGHUP stopped echo", SIGHUP, true, false},
    {"SIGQUIT stopped echo", SIGQUIT, true, false},
    {"SIGTERM full picture", SIGTERM, false, true},
    {"SIGINT full picture", SIGINT, false, true},
    {"SIGHUP full picture", SIGHUP, false, true},
    {"SIGQUIT full picture", SIGQUIT, false, true},
    {"SIGTERM stopped picture", SIGTERM, true, true},
    {"SIGTERM full echo", SIGTERM, false, false},
};

INSTANTIATE_TEST_SUITE_P(Table, ConsoleBlockedOutput, testing::ValuesIn(BLOCKED_CASES),
                         NameFromWhat());

// ---- a small stack ----

// Under every stack limit the run is a normal one or ends with error 202
// before it draws anything, the terminal as it was. Only where the stack is
// too small for the program to start at all does it die of a signal, before
// it wrote anything.
TEST(ConsoleSmallStack, EndsWithError202OrRunsNormally) {
    std::vector<int> limits_kib;
    for (int kib = 4; kib <= 64; kib += 2) limits_kib.push_back(kib);
    for (int kib = 72; kib <= 160; kib += 8) limits_kib.push_back(kib);
    int normal_runs = 0;
    for (const int kib : limits_kib) {
        SCOPED_TRACE("RLIMIT_STACK " + std::to_string(kib) + " KiB");
        PtyOptions options = program_options("text");
        RecordedRun run("(ulimit -s " + std::to_string(kib) + "; exec " +
                            program_shell_command(CRLOCUS_BINARY) + ")",
                        options);
        PtySession& s = run.session();
        ASSERT_TRUE(s.wait_for(
            [&] { return !read_file(run.file("after")).empty() || s.row_text(0) == PROMPT_SHOWN; },
            WAIT_MS));
        if (read_file(run.file("after")).empty()) {
            s.type("10 1000\r");
            // A check on the way to the picture may find too little left.
            ASSERT_TRUE(s.wait_for(
                [&] {
                    return !read_file(run.file("after")).empty() ||
                           s.screen_text().find("\xe2\xa0") != std::string::npos;
                },
                WAIT_MS))
                << s.screen_text();
            s.settle(200, WAIT_MS);
            // The picture stays when a check under it ends the run.
            if (!read_file(run.file("after")).empty()) {
                s.wait_exit(WAIT_MS);
                EXPECT_EQ(run.status(), "202\n");
                EXPECT_NE(s.screen_text().find("Runtime error 202 at "), std::string::npos);
            } else {
                s.type("q");
                EXPECT_TRUE(s.wait_exit(WAIT_MS));
                EXPECT_EQ(run.status(), "0\n");
                ++normal_runs;
            }
        } else {
            s.wait_exit(WAIT_MS);
            const std::string status = run.status();
            if (status != "202\n") {
                EXPECT_GT(std::stoi(status), 128) << status;
                // The shell says what ended the program; the program itself
                // wrote nothing.
                std::string output = s.output();
                if (const std::size_t said = output.find("Segmentation fault");
                    said != std::string::npos)
                    output.erase(said, output.find('\n', said) + 1 - said);
                EXPECT_EQ(output, "") << "died of a signal after writing";
            } else {
                EXPECT_TRUE(s.output().starts_with("Runtime error 202 at ")) << s.output();
            }
        }
        EXPECT_TRUE(run.settings_kept())
            << read_file(run.file("before")) << read_file(run.file("after"));
    }
    EXPECT_GT(normal_runs, 0);
}

// ---- abnormal ends ----

struct AbnormalCase {
    const char* what;  // the child's argument
};

void PrintTo(const AbnormalCase& c, std::ostream* os) {
    *os << c.what;
}

class ConsoleAbnormalEnd : public testing::TestWithParam<AbnormalCase> {};

TEST_P(ConsoleAbnormalEnd, PutsTheSettingsBackAndEndsAsItWould) {
    const std::string how = GetParam().what;
    std::string plain_status;
    {
        RecordedRun plain(ABNORMAL_END_CHILD " " + how + " plain", {});
        // Read along: a sanitizer's report is long.
        EXPECT_TRUE(plain.session().wait_exit(WAIT_MS));
        plain_status = plain.status();
    }
    ASSERT_NE(plain_status, "");
    EXPECT_NE(plain_status, "0\n");
    EXPECT_NE(plain_status, "4\n") << "did not end abnormally";

    RecordedRun run(ABNORMAL_END_CHILD " " + how, {});
    EXPECT_TRUE(run.session().wait_exit(WAIT_MS));
    EXPECT_EQ(run.status(), plain_status);
    EXPECT_TRUE(run.settings_kept())
        << read_file(run.file("before")) << read_file(run.file("after"));
}

const AbnormalCase ABNORMAL_CASES[] = {
    {"segv"}, {"stack"}, {"bus"}, {"abort"}, {"terminate"}, {"alloc"}, {"ill"}, {"usr1"}, {"cpu"},
};

INSTANTIATE_TEST_SUITE_P(Table, ConsoleAbnormalEnd, testing::ValuesIn(ABNORMAL_CASES),
                         NameFromWhat());

}  // namespace

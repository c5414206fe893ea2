// The start-up probe against a scripted terminal: a pseudo-terminal whose
// master side plays the terminal, the probe running in a child process that
// has the slave as its controlling terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cell_size.h"
#include "platform/environment.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"
#include "platform/typed_input.h"
#include "support/scripted_terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Scene {
    std::vector<TerminalScript::Step> steps;
    bool pixel_size_known = true;  // TIOCGWINSZ tells the pixels
    bool background = false;       // the probe runs outside the foreground
    bool asks = true;              // false where the probe asks nothing
    // After the probe, the child reads typed input for this long, as the
    // dialogue does, before the display would be chosen.
    int read_after_ms = 100;
    std::vector<std::string> env;  // "NAME=value" set in the child
};

Scene script(std::vector<TerminalScript::Step> steps) {
    Scene scene;
    scene.steps = std::move(steps);
    return scene;
}

struct Result {
    bool kitty = false;
    bool sixel = false;
    bool passthrough = false;
    int pixel_width = 0;
    int pixel_height = 0;
    // The probe came back with its answers still owed: it held up nothing.
    bool owed_after_probe = false;
    // When the wait for the answers ended, counted from the questions: before
    // the late-reply bound where the last answer ended it.
    int settled_at_ms = -1;
    std::string typed;
    std::string queries;  // everything the probe wrote to the terminal
};

// The typed bytes as the console gets them, for for_ms.
std::string read_keys(int for_ms) {
    std::string typed;
    const auto end = Clock::now() + std::chrono::milliseconds(for_ms);
    for (;;) {
        const int byte = next_typed_byte(false, end);
        if (byte == INPUT_ANSWERED) continue;
        if (byte < 0) return typed;
        typed += char(byte);
    }
}

Result run_scene(const Scene& scene) {
    TerminalScript terminal;
    terminal.steps = scene.steps;
    if (!scene.pixel_size_known) terminal.pixel_width = terminal.pixel_height = 0;
    terminal.background = scene.background;
    terminal.asks = scene.asks;
    terminal.env = scene.env;
    const ScriptedRun run = run_scripted(terminal, [&scene] {
        const auto start = Clock::now();
        probe_terminal(read_environment());
        const bool owed = answers_owed();
        std::string typed = read_keys(scene.read_after_ms);
        const TerminalCapabilities& c = wait_for_terminal_capabilities();
        const auto settled_at =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // Keys the settling read on the way stay typed input.
        typed += read_keys(50);
        const TerminalSize size = text_area_size();
        return std::to_string(c.kitty_graphics) + " " + std::to_string(c.sixel) + " " +
               std::to_string(c.tmux_passthrough) + " " + std::to_string(size.pixel_width) + " " +
               std::to_string(size.pixel_height) + " " + std::to_string(owed) + " " +
               std::to_string(settled_at) + " " + typed;
    });
    Result result;
    result.queries = run.queries;
    const std::string& line = run.report;
    int kitty = 0, sixel = 0, passthrough = 0, owed = 0;
    if (std::sscanf(line.c_str(), "%d %d %d %d %d %d %d", &kitty, &sixel, &passthrough,
                    &result.pixel_width, &result.pixel_height, &owed, &result.settled_at_ms) < 7)
        ADD_FAILURE() << "no report from the child: " << line;
    result.kitty = kitty;
    result.sixel = sixel;
    result.passthrough = passthrough;
    result.owed_after_probe = owed;
    // The report has one blank after the settling time; the typed bytes
    // follow it.
    std::size_t blanks = 0, at = 0;
    while (at < line.size() && blanks < 7) blanks += line[at++] == ' ';
    result.typed = line.substr(at);
    return result;
}

const std::string KITTY_OK = "\x1b_Gi=31;OK\x1b\\";
const std::string SIXEL_ATTRIBUTES = "\x1b[?63;1;2;3;4;6;8;9;15;16;22;29c";
const std::string PLAIN_ATTRIBUTES = "\x1b[?62;22c";

TEST(Probe, AsksOnceWithTheFenceLast) {
    Result r = run_scene(script({{0, PLAIN_ATTRIBUTES}}));
    EXPECT_EQ(r.queries, "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c");
}

TEST(Probe, LinuxConsoleIsNotAskedForGraphics) {
    Scene scene = script({{0, PLAIN_ATTRIBUTES}});
    scene.env = {"TERM=linux"};
    EXPECT_EQ(run_scene(scene).queries, "\x1b[c");
}

TEST(Probe, ScreenIsAskedNothingItWouldShowOrAnswerForTheOuterWindow) {
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{"STY=12.pts-0.host"}, {"TERM=screen.xterm-256color"}}) {
        Scene scene = script({{0, PLAIN_ATTRIBUTES}});
        scene.pixel_size_known = false;
        scene.env = env;
        EXPECT_EQ(run_scene(scene).queries, "\x1b[c") << env[0];
    }
}

TEST(Probe, CapabilitiesFollowTheReplies) {
    struct Case {
        std::string replies;
        bool kitty, sixel;
    } cases[] = {
        {SIXEL_ATTRIBUTES, false, true},
        {PLAIN_ATTRIBUTES, false, false},
        {KITTY_OK + PLAIN_ATTRIBUTES, true, false},
        {KITTY_OK + "\x1b[?62;4c", true, true},
        {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\" + SIXEL_ATTRIBUTES, false, true},
    };
    for (const Case& c : cases) {
        Scene scene = script({{5, c.replies}});
        scene.read_after_ms = 0;
        Result r = run_scene(scene);
        EXPECT_EQ(r.kitty, c.kitty) << c.replies.substr(1);
        EXPECT_EQ(r.sixel, c.sixel) << c.replies.substr(1);
        EXPECT_EQ(r.typed, "") << c.replies.substr(1);
        EXPECT_LT(r.settled_at_ms, LATEST_REPLY.count()) << "the last answer ends the wait";
    }
}

TEST(Probe, AsksForThePixelSizeOnlyWhenTheTerminalDoesNotTell) {
    Result known = run_scene(script({{0, PLAIN_ATTRIBUTES}}));
    EXPECT_EQ(known.queries.find("\x1b[14t"), std::string::npos);
    EXPECT_EQ(known.pixel_width, 720);
    EXPECT_EQ(known.pixel_height, 432);

    Scene unknown = script({{0, "\x1b[4;585;720t" + SIXEL_ATTRIBUTES}});
    unknown.pixel_size_known = false;
    Result asked = run_scene(unknown);
    EXPECT_NE(asked.queries.find("\x1b[14t"), std::string::npos);
    EXPECT_LT(asked.queries.find("\x1b[14t"), asked.queries.find("\x1b[c"));
    EXPECT_EQ(asked.pixel_width, 720);
    EXPECT_EQ(asked.pixel_height, 585);
    EXPECT_TRUE(asked.sixel);
}

// A terminal that never answers holds up nothing before the prompt, and
// the choice of the display waits for it until the bound, counted from the
// questions, not from the choice.
TEST(Probe, SilentTerminalHoldsUpOnlyTheChoiceAndOnlyUntilTheBound) {
    Scene scene;
    scene.read_after_ms = 1000;
    Result r = run_scene(scene);
    EXPECT_TRUE(r.owed_after_probe);
    EXPECT_GE(r.settled_at_ms, LATEST_REPLY.count());
    EXPECT_LT(r.settled_at_ms, LATEST_REPLY.count() + scene.read_after_ms);
    EXPECT_FALSE(r.kitty);
    EXPECT_FALSE(r.sixel);
}

TEST(Probe, TheChoiceWaitsForTheLastReplyOnly) {
    Scene scene = script({{0, KITTY_OK}, {100, SIXEL_ATTRIBUTES}});
    scene.read_after_ms = 0;
    Result r = run_scene(scene);
    EXPECT_TRUE(r.owed_after_probe);
    // The last reply comes 100 ms after the queries, at the earliest.
    EXPECT_GE(r.settled_at_ms, 98);
    EXPECT_LT(r.settled_at_ms, LATEST_REPLY.count());
    EXPECT_TRUE(r.kitty);
    EXPECT_TRUE(r.sixel);
}

// Where only the answer tells the pixels: an answer beyond what a pty can
// hold says nothing, and one at the most a pty holds, taken for a window of
// the most cells, stays within it.
TEST(Probe, TextAreaAnswersStayWithinWhatAPtyHolds) {
    struct Case {
        std::string answer;
        int columns;  // the window's, once the answer is in
        std::string size;
    } cases[] = {
        {"\x1b[4;2000000000;2000000000t", 80, "0x0"},
        {"\x1b[4;450;30000000t", 80, "0x0"},
        {"\x1b[4;65535;65535t", 65535, "65535x65535"},
        {"\x1b[4;480;640t", 160, "1280x480"},
    };
    for (const Case& c : cases) {
        TerminalScript terminal;
        terminal.pixel_width = terminal.pixel_height = 0;
        terminal.steps = {{0, c.answer + PLAIN_ATTRIBUTES}};
        const ScriptedRun run = run_scripted(terminal, [&c] {
            probe_terminal(read_environment());
            wait_for_terminal_capabilities();
            const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
            winsize size{};
            ioctl(tty, TIOCGWINSZ, &size);
            size.ws_col = static_cast<unsigned short>(c.columns);
            ioctl(tty, TIOCSWINSZ, &size);
            close(tty);
            const TerminalSize area = text_area_size();
            cell_size(terminal_size());
            return std::to_string(area.pixel_width) + "x" + std::to_string(area.pixel_height);
        });
        EXPECT_EQ(run.report, c.size) << c.answer.substr(1);
    }
}

TEST(Probe, KeysTypedAmongRepliesAreKeptInOrder) {
    Scene scene =
        script({{0, "10"}, {5, " 5" + KITTY_OK + "0"}, {5, "0\x1b[A" + SIXEL_ATTRIBUTES + "\r"}});
    Result r = run_scene(scene);
    EXPECT_TRUE(r.kitty);
    EXPECT_TRUE(r.sixel);
    EXPECT_EQ(r.typed, "10 500\x1b[A\r");
}

// Keys typed behind the last reply stay in the terminal: none needs handing
// back.
TEST(Probe, NothingBehindTheFenceIsRead) {
    TerminalScript terminal;
    terminal.steps = {{0, KITTY_OK + PLAIN_ATTRIBUTES + "q\x1b[A"}};
    const ScriptedRun run = run_scripted(terminal, [] {
        probe_terminal(read_environment());
        wait_for_terminal_capabilities();
        const int tty = open("/dev/tty", O_RDONLY | O_CLOEXEC);
        int waiting = -1;
        ioctl(tty, FIONREAD, &waiting);
        close(tty);
        return std::to_string(terminal_capabilities().kitty_graphics) + " " +
               std::to_string(waiting);
    });
    EXPECT_EQ(run.report, "1 4");
}

// As on a slow link: the range is typed, Enter among it, before the replies
// come. However the keys and the replies fall, the display is chosen from
// the replies, and no reply is typed.
TEST(Probe, ARangeTypedAheadOfLateRepliesGetsTheDisplayTheyName) {
    struct Case {
        const char* what;
        int read_after_ms;  // Enter comes after this much typing
    } cases[] = {{"Enter before any reply", 30}, {"Enter among the replies", 120}};
    for (const Case& c : cases) {
        Scene scene =
            script({{20, "1"}, {60, "0 5" + KITTY_OK}, {60, "00\r" + SIXEL_ATTRIBUTES + "3"}});
        scene.read_after_ms = c.read_after_ms;
        Result r = run_scene(scene);
        EXPECT_EQ(r.typed, "10 500\r3") << c.what;
        EXPECT_TRUE(r.kitty) << c.what;
        EXPECT_TRUE(r.sixel) << c.what;
    }
}

// A terminal that answers every query twice: the second answers are
// replies too, whenever they are read.
TEST(Probe, ADoubledAnswerIsNeverAKey) {
    const std::string answers = KITTY_OK + PLAIN_ATTRIBUTES;
    for (const std::vector<TerminalScript::Step>& steps :
         {std::vector<TerminalScript::Step>{{0, answers + answers}, {30, "10 500\r"}},
          {{0, KITTY_OK + KITTY_OK + PLAIN_ATTRIBUTES + PLAIN_ATTRIBUTES + "10 500\r"}},
          {{0, answers}, {40, answers + "10 500\r"}}}) {
        Scene scene = script(steps);
        scene.read_after_ms = 200;
        Result r = run_scene(scene);
        EXPECT_EQ(r.typed, "10 500\r") << steps[0].bytes.substr(1);
        EXPECT_TRUE(r.kitty);
    }
}

TEST(Probe, EscapeTypedBeforeTheRepliesStaysAKey) {
    Scene scene = script({{10, "\x1b"}, {100, PLAIN_ATTRIBUTES}});
    scene.read_after_ms = 50;
    Result r = run_scene(scene);
    EXPECT_EQ(r.typed, "\x1b");
}

// A signal that does not end the run (a resize, a stray continue, a stop
// that an orphaned process group ignores) does not end the wait for a reply
// still owed: the reply is taken, and nothing of it is left for the shell.
TEST(Probe, NoSignalCutsTheWaitForAnOwedReplyShort) {
    for (const int signal_number : {SIGWINCH, SIGCONT, SIGTSTP}) {
        TerminalScript terminal;
        terminal.steps = {{300, SIXEL_ATTRIBUTES}};
        const ScriptedRun run = run_scripted(terminal, [signal_number] {
            probe_terminal(read_environment());
            // The signal comes while the wait below runs.
            timer_t timer;
            sigevent event{};
            event.sigev_notify = SIGEV_SIGNAL;
            event.sigev_signo = signal_number;
            itimerspec when{};
            when.it_value.tv_nsec = 50'000'000;
            if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 ||
                timer_settime(timer, 0, &when, nullptr) != 0)
                return std::string("no timer");
            await_answers();
            timer_delete(timer);
            const int tty = open("/dev/tty", O_RDONLY | O_CLOEXEC);
            int waiting = -1;
            ioctl(tty, FIONREAD, &waiting);
            close(tty);
            return std::to_string(terminal_capabilities().sixel) + " " + std::to_string(waiting);
        });
        EXPECT_EQ(run.report, "1 0") << strsignal(signal_number);
    }
}

TEST(Probe, AsksNothingOutsideTheForeground) {
    Scene scene = script({{0, SIXEL_ATTRIBUTES}});
    scene.background = true;
    scene.asks = false;
    scene.read_after_ms = 0;  // a job in the background may not read
    Result r = run_scene(scene);
    EXPECT_EQ(r.queries, "");
    EXPECT_LT(r.settled_at_ms, LATEST_REPLY.count()) << "no wait for replies";
    EXPECT_FALSE(r.sixel);
}

// A stand-in for tmux that answers the option query as told.
std::string fake_tmux(const std::string& answer) {
    std::string dir = std::string(::testing::TempDir()) + "pixels_tmux_" + answer + "_" +
                      std::to_string(getpid());
    std::string make = "mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(make.c_str()), 0);
    std::ofstream file(dir + "/tmux");
    file << "#!/bin/sh\n"
         << "[ \"$*\" = \"show-options -gv allow-passthrough\" ] || exit 1\n"
         << "echo " << answer << "\n";
    file.close();
    EXPECT_EQ(chmod((dir + "/tmux").c_str(), 0755), 0);
    return "PATH=" + dir + ":/usr/bin:/bin";
}

// The queries go through the passthrough at once; whether tmux hands them on
// is asked without holding up the prompt, and settles the choice.
TEST(Probe, InsideTmuxAsksThroughPassthroughOnly) {
    Scene on = script({{0, KITTY_OK + PLAIN_ATTRIBUTES}});
    on.env = {"TMUX=/tmp/tmux-0/default,1,0", fake_tmux("on")};
    Result r = run_scene(on);
    EXPECT_EQ(r.queries,
              "\x1bPtmux;\x1b\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\x1b\\\x1b\x1b[c\x1b\\");
    EXPECT_TRUE(r.passthrough);
    EXPECT_TRUE(r.kitty);

    EXPECT_TRUE(r.owed_after_probe) << "waited for the replies";

    // A tmux that keeps its passthrough off drops the queries: whatever
    // comes is not the terminal's word, and no reply is waited for.
    Scene off = script({{0, "5"}});
    off.env = {"TMUX=/tmp/tmux-0/default,1,0", fake_tmux("off")};
    off.asks = false;
    off.read_after_ms = 0;
    r = run_scene(off);
    EXPECT_FALSE(r.passthrough);
    EXPECT_FALSE(r.kitty);
    EXPECT_FALSE(r.sixel);
    EXPECT_LT(r.settled_at_ms, LATEST_REPLY.count()) << "waited for a reply";
    EXPECT_EQ(r.typed, "5");
}

}  // namespace

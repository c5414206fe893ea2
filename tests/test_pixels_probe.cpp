// The start-up probe against a scripted terminal: a pseudo-terminal whose
// master side plays the terminal, the probe running in a child process that
// has the slave as its controlling terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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
    // How long the probe waits for the replies.
    int deadline_ms = int(PROBE_DEADLINE.count());
    // After the probe, the child reads typed input for this long.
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
    int probe_ms = -1;
    std::string typed;
    std::string queries;  // everything the probe wrote to the terminal
};

// The typed bytes as the console gets them, for for_ms.
std::string read_keys(int for_ms) {
    std::string typed;
    const auto end = Clock::now() + std::chrono::milliseconds(for_ms);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        const int byte = next_typed_byte(std::max(0, int(left.count())));
        if (byte < 0) return typed;
        typed += char(byte);
    }
}

Result run_scene(const Scene& scene) {
    TerminalScript terminal;
    terminal.steps = scene.steps;
    if (!scene.pixel_size_known) terminal.pixel_width = terminal.pixel_height = 0;
    terminal.background = scene.background;
    terminal.env = scene.env;
    const ScriptedRun run = run_scripted(terminal, [&scene] {
        const auto start = Clock::now();
        probe_terminal(read_environment(), std::chrono::milliseconds(scene.deadline_ms));
        const auto probe_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        const std::string typed = read_keys(scene.read_after_ms);
        const TerminalCapabilities& c = terminal_capabilities();
        const TerminalSize size = text_area_size();
        return std::to_string(c.kitty_graphics) + " " + std::to_string(c.sixel) + " " +
               std::to_string(c.tmux_passthrough) + " " + std::to_string(size.pixel_width) + " " +
               std::to_string(size.pixel_height) + " " + std::to_string(probe_ms) + " " + typed;
    });
    Result result;
    result.queries = run.queries;
    const std::string& line = run.report;
    int kitty = 0, sixel = 0, passthrough = 0;
    if (std::sscanf(line.c_str(), "%d %d %d %d %d %d", &kitty, &sixel, &passthrough,
                    &result.pixel_width, &result.pixel_height, &result.probe_ms) < 6)
        ADD_FAILURE() << "no report from the child: " << line;
    result.kitty = kitty;
    result.sixel = sixel;
    result.passthrough = passthrough;
    // The report has one blank after the time; the typed bytes follow it.
    std::size_t blanks = 0, at = 0;
    while (at < line.size() && blanks < 6) blanks += line[at++] == ' ';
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
        scene.deadline_ms = 5000;
        Result r = run_scene(scene);
        EXPECT_EQ(r.kitty, c.kitty) << c.replies.substr(1);
        EXPECT_EQ(r.sixel, c.sixel) << c.replies.substr(1);
        EXPECT_EQ(r.typed, "") << c.replies.substr(1);
        EXPECT_LT(r.probe_ms, 2500) << "the fence ends the wait, not the deadline";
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

// The one test of the deadline the program uses, on the wall clock.
TEST(Probe, SilentTerminalCostsTheDeadlineOnce) {
    Result r = run_scene(Scene{});
    std::printf("probe of a terminal that does not answer: %d ms\n", r.probe_ms);
    EXPECT_GE(r.probe_ms, 240);
    EXPECT_LT(r.probe_ms, 350);
    EXPECT_FALSE(r.kitty);
    EXPECT_FALSE(r.sixel);
}

TEST(Probe, TheWaitEndsAtTheLastReply) {
    Scene scene = script({{0, KITTY_OK}, {100, SIXEL_ATTRIBUTES}});
    scene.deadline_ms = 5000;
    Result r = run_scene(scene);
    EXPECT_GE(r.probe_ms, 100);
    EXPECT_LT(r.probe_ms, 2500);
    EXPECT_TRUE(r.kitty);
    EXPECT_TRUE(r.sixel);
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
        probe_terminal(read_environment(), std::chrono::milliseconds(5000));
        const int tty = open("/dev/tty", O_RDONLY | O_CLOEXEC);
        int waiting = -1;
        ioctl(tty, FIONREAD, &waiting);
        close(tty);
        return std::to_string(terminal_capabilities().kitty_graphics) + " " +
               std::to_string(waiting);
    });
    EXPECT_EQ(run.report, "1 4");
}

TEST(Probe, ReplyAfterTheDeadlineIsNeverTyped) {
    Scene scene = script({{20, "1"}, {60, "2" + KITTY_OK}, {20, SIXEL_ATTRIBUTES + "3"}});
    scene.deadline_ms = 40;
    scene.read_after_ms = 400;
    Result r = run_scene(scene);
    EXPECT_LT(r.probe_ms, 80);
    EXPECT_EQ(r.typed, "123");
    // Late, but still the terminal's word.
    EXPECT_TRUE(r.kitty);
    EXPECT_TRUE(r.sixel);
}

TEST(Probe, EscapeTypedBeforeTheDeadlineStaysAKey) {
    Scene scene = script({{10, "\x1b"}});
    scene.deadline_ms = 40;
    scene.read_after_ms = 300;
    Result r = run_scene(scene);
    EXPECT_EQ(r.typed, "\x1b");
}

TEST(Probe, AsksNothingOutsideTheForeground) {
    Scene scene = script({{0, SIXEL_ATTRIBUTES}});
    scene.background = true;
    scene.read_after_ms = 0;  // a job in the background may not read
    scene.deadline_ms = 5000;
    Result r = run_scene(scene);
    EXPECT_EQ(r.queries, "");
    EXPECT_LT(r.probe_ms, 2500) << "no wait for replies";
    EXPECT_FALSE(r.sixel);
}

// A stand-in for tmux that answers the option query as told.
std::string fake_tmux(const std::string& answer) {
    std::string dir = std::string(::testing::TempDir()) + "pixels_tmux_" + answer;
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

TEST(Probe, InsideTmuxAsksThroughPassthroughOnly) {
    Scene on = script({{0, KITTY_OK + PLAIN_ATTRIBUTES}});
    on.env = {"TMUX=/tmp/tmux-0/default,1,0", fake_tmux("on")};
    Result r = run_scene(on);
    EXPECT_EQ(r.queries,
              "\x1bPtmux;\x1b\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\x1b\\\x1b\x1b[c\x1b\\");
    EXPECT_TRUE(r.passthrough);
    EXPECT_TRUE(r.kitty);

    Scene off = script({{0, KITTY_OK + SIXEL_ATTRIBUTES}});
    off.env = {"TMUX=/tmp/tmux-0/default,1,0", fake_tmux("off")};
    r = run_scene(off);
    EXPECT_EQ(r.queries, "");
    EXPECT_FALSE(r.passthrough);
    EXPECT_FALSE(r.kitty);
    EXPECT_FALSE(r.sixel);
    // What the terminal sent unasked is input like any other.
    EXPECT_EQ(r.typed, KITTY_OK + SIXEL_ATTRIBUTES);
}

}  // namespace

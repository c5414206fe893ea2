// The sixel and kitty displays on a pseudo-terminal: what they write from
// open to close, and the picture inside it decoded back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/displays/all_displays.h"
#include "platform/displays/picture_layout.h"
#include "platform/environment.h"
#include "platform/escapes.h"
#include "platform/graph.h"
#include "platform/key_wait.h"
#include "platform/terminal.h"
#include "platform/terminal_probe.h"
#include "platform/typed_input.h"
#include "support/pictures.h"
#include "support/scripted_terminal.h"

namespace {

struct Terminal {
    int columns = 80;
    int rows = 24;
    int pixel_width = 720;
    int pixel_height = 432;
    std::string replies;  // the answer to the probe's queries
};

// Runs body in a child whose controlling terminal is a pseudo-terminal of
// that size, after the probe; returns everything written to the terminal
// after the probe's queries.
std::string run_on_terminal(const Terminal& t, const std::function<void()>& body) {
    TerminalScript script;
    script.columns = t.columns;
    script.rows = t.rows;
    script.pixel_width = t.pixel_width;
    script.pixel_height = t.pixel_height;
    script.steps = {{0, t.replies}};
    const ScriptedRun run = run_scripted(script, [&body] {
        probe_terminal(read_environment());
        wait_for_terminal_capabilities();
        body();
        return std::string();
    });
    EXPECT_TRUE(run.child_ok);
    return run.output;
}

const char SIXEL_TERMINAL[] = "\x1b[?62;4;22c";
const char KITTY_TERMINAL[] = "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c";
const char PLAIN_TERMINAL[] = "\x1b[?62;22c";
const char CLEAR_AND_HIDE[] = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
const char CLEAR_AND_SHOW[] = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h";

std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

std::unique_ptr<Display> make(const std::string& name) {
    return name == "sixel" ? make_sixel_display() : make_kitty_display();
}

// Sends the locus, then the locus with one more point; leaves, then closes.
void one_run(const char* display_name) {
    std::unique_ptr<Display> display = make(display_name);
    if (!display->open()) {
        ADD_FAILURE() << display_name << " did not open";
        return;
    }
    std::unique_ptr<Framebuffer> fb = locus_picture();
    display->show(*fb);
    fb->set(600, 100, 2);
    display->show(*fb);
    display->leave(*fb);
    display->close();
}

TEST(SixelDisplay, ShowsTheShrunkPictureAndLeavesTheCursorBelowIt) {
    // 80x24 cells of 9x18: 23 rows above the bottom one give 414 pixels,
    // too few for 480, so the picture is halved to 320x240 over 14 rows.
    std::string out = run_on_terminal({80, 24, 720, 432, SIXEL_TERMINAL}, [] { one_run("sixel"); });
    ASSERT_EQ(out.rfind(CLEAR_AND_HIDE, 0), 0u);
    ASSERT_EQ(count(out, "\x1bPq"), 2u);
    std::size_t last = out.rfind("\x1b[H\x1bPq");
    std::size_t end = out.find("\x1b\\", last);
    ASSERT_NE(end, std::string::npos);
    std::string image = out.substr(last + 3, end + 2 - last - 3);
    EXPECT_EQ(image.rfind("\x1bPq\"1;1;320;240", 0), 0u);

    RgbImage decoded = decode_sixel_rgb(image);
    ASSERT_EQ(decoded.width, 320);
    ASSERT_EQ(decoded.height, 240);
    std::unique_ptr<Framebuffer> fb = locus_picture();
    fb->set(600, 100, 2);
    int lit_wanted = 0, lit_seen = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (fb->at(x, y) == 2) {
                ++lit_wanted;
                Rgb c = decoded.at(x / 2, y / 2);
                lit_seen += c.g > 150 && c.r < 50 && c.b < 50;  // green
            }
    EXPECT_EQ(lit_seen, lit_wanted) << "every point is green in the halved picture";

    EXPECT_EQ(out.substr(end + 2), std::string("\x1b[15;1H\x1b[?25h") + CLEAR_AND_SHOW);
}

TEST(SixelDisplay, FullSizeWhereTheTerminalHasRoom) {
    std::string out =
        run_on_terminal({120, 45, 720, 585, SIXEL_TERMINAL}, [] { one_run("sixel"); });
    EXPECT_NE(out.find("\x1bPq\"1;1;640;480"), std::string::npos);
    // 480 pixels in cells 13 high cover 37 rows.
    EXPECT_NE(out.find("\x1b[38;1H\x1b[?25h"), std::string::npos);
}

// After a stop others may have written over the screen, and a resize may
// have cut the picture: the display takes the screen anew and asks for the
// whole picture again. Before either, it asks for nothing.
TEST(PixelDisplays, AStopOrAResizeAsksForTheWholePictureAgain) {
    for (const char* name : {"sixel", "kitty"}) {
        for (const int signal : {SIGCONT, SIGWINCH}) {
            SCOPED_TRACE(testing::Message() << name << " " << strsignal(signal));
            const std::string marker = "-- signalled --";
            std::string out = run_on_terminal(
                {120, 45, 720, 585, name[0] == 's' ? SIXEL_TERMINAL : KITTY_TERMINAL}, [&] {
                    std::unique_ptr<Display> display = make(name);
                    ASSERT_TRUE(display->open());
                    std::unique_ptr<Framebuffer> fb = locus_picture();
                    display->show(*fb);
                    EXPECT_FALSE(display->pump(*fb));
                    EXPECT_FALSE(display->take_repaint());
                    terminal_write(marker);
                    raise(signal);
                    EXPECT_FALSE(display->pump(*fb));
                    ASSERT_TRUE(display->take_repaint());
                    EXPECT_FALSE(display->take_repaint());
                    display->show(*fb);
                });
            const std::size_t signalled = out.find(marker);
            ASSERT_NE(signalled, std::string::npos);
            const std::string after = out.substr(signalled + marker.size());
            const std::string erase = name[0] == 's' ? "" : "\x1b_Ga=d,d=I,q=2,i=";
            EXPECT_EQ(after.find(erase), 0u);
            EXPECT_NE(after.find(CLEAR_AND_HIDE), std::string::npos);
            EXPECT_EQ(count(after, name[0] == 's' ? "\x1bPq" : "a=T,f=100"), 1u);
        }
    }
}

TEST(KittyDisplay, PlacesThePictureOverItsCellsAndDeletesIt) {
    std::string out =
        run_on_terminal({120, 45, 720, 585, KITTY_TERMINAL}, [] { one_run("kitty"); });
    ASSERT_EQ(out.rfind(CLEAR_AND_HIDE, 0), 0u);
    // 640x480 in cells of 6x13: 107 columns, 37 rows, padded to 642x481.
    EXPECT_EQ(count(out, "a=T,f=100,C=1,i="), 2u);
    EXPECT_NE(out.find(",c=107,r=37,q=2,"), std::string::npos);
    // The changed picture replaces the first, and close removes it.
    std::size_t second = out.rfind("a=T");
    std::size_t replaced = out.find("\x1b_Ga=d,d=I,q=2,i=");
    EXPECT_LT(replaced, second);
    std::size_t removed = out.rfind("\x1b_Ga=d,d=I,q=2,i=");
    EXPECT_GT(removed, second);
    EXPECT_EQ(out.substr(out.find("\x1b\\", removed) + 2), CLEAR_AND_SHOW);
    EXPECT_NE(out.find("\x1b[38;1H\x1b[?25h"), std::string::npos);
}

// A tmux on the path that says passthrough is allowed, and that the pane
// lies at row 3, column 41 of the terminal tmux runs in (both from 0).
std::string fake_tmux_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/crlocus-fake-tmux-XXXXXX";
    if (!mkdtemp(dir.data())) return {};
    const std::string path = dir + "/tmux";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(
            "#!/bin/sh\n"
            "case \"$1 $2 $3 $4\" in\n"
            "'show-options -gv allow-passthrough ') echo on ;;\n"
            "'display-message -p -t %7') echo '3 41' ;;\n"
            "*) exit 1 ;;\n"
            "esac\n",
            f);
        std::fclose(f);
    }
    chmod(path.c_str(), 0755);
    return dir;
}

// The probe, then the graphics screen opened with one pixel drawn.
bool shows_a_pixel() {
    probe_terminal(read_environment());
    std::int16_t driver = DETECT;
    std::int16_t mode = 0;
    initgraph(driver, mode, "");
    if (graphresult() != grOk) return false;
    putpixel(10, 10, 2);
    return true;
}

// The terminal is resized, as its window would be.
void resize_terminal(unsigned short columns, unsigned short rows, unsigned short width,
                     unsigned short height) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    size.ws_xpixel = width;
    size.ws_ypixel = height;
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    ioctl(tty, TIOCSWINSZ, &size);
    close(tty);
}

// A 120x45 sixel terminal of 6x13 cells with the fake tmux of dir on the
// path, its pane %7.
TerminalScript sixel_terminal_in_fake_tmux(const std::string& dir) {
    TerminalScript script;
    script.columns = 120;
    script.rows = 45;
    script.pixel_width = 720;
    script.pixel_height = 585;
    script.steps = {{0, SIXEL_TERMINAL}};
    script.env = {"TMUX=/nonexistent/crlocus-test,1,0", "TMUX_PANE=%7", "CRLOCUS_DISPLAY=sixel",
                  "PATH=" + dir + ":" + std::getenv("PATH")};
    return script;
}

// Each sixel image's raster size, in the order sent.
std::vector<std::pair<int, int>> sixel_sizes(const std::string& output) {
    std::vector<std::pair<int, int>> sizes;
    for (std::size_t at = output.find("\x1bPq\""); at != std::string::npos;
         at = output.find("\x1bPq\"", at + 1)) {
        int width = 0, height = 0;
        if (std::sscanf(output.c_str() + at + 4, "1;1;%d;%d", &width, &height) == 2)
            sizes.emplace_back(width, height);
    }
    return sizes;
}

// Where only the terminal's reply tells the pixels (xterm.js gives the pty
// none), a resize asks again, and the picture is laid out for the answer
// when it comes; until then each cell keeps its size.
TEST(SixelDisplay, AfterAResizeTheTerminalIsAskedItsPixelsAgain) {
    TerminalScript script;
    script.pixel_width = script.pixel_height = 0;
    const std::string attributes = SIXEL_TERMINAL;
    script.steps = {
        {0, "\x1b[4;432;720t" + attributes}, {300, "\x1b[4;288;480t" + attributes}, {300, "x"}};
    script.env = {"CRLOCUS_DISPLAY=sixel"};
    const ScriptedRun run = run_scripted(script, [] {
        if (!shows_a_pixel()) return std::string("no display");
        wait_hook().pump();  // the picture as the final wait shows it first
        // The window shrinks to 40x12 cells.
        resize_terminal(40, 12, 0, 0);
        wait_for_typed_key();
        closegraph();
        return std::string();
    });
    auto laid_out = [](int columns, int rows, int width, int height) {
        const TerminalSize size{columns, rows, width, height};
        const PictureLayout layout = lay_out(640, 480, size, choose_cell_size(size, {}));
        return std::make_pair(1 + 639 / layout.step, 1 + 479 / layout.step);
    };
    const std::vector<std::pair<int, int>> expected = {
        laid_out(80, 24, 720, 432), laid_out(40, 12, 360, 216), laid_out(40, 12, 480, 288)};
    EXPECT_EQ(sixel_sizes(run.output), expected);
    EXPECT_NE(expected[1], expected[2]);
    EXPECT_EQ(count(run.output, "\x1b[14t"), 1u) << "asked again once";
}

struct FocusCase {
    const char* what;
    std::vector<std::string> after_picture;  // sent 150 ms apart
    std::string typed;                       // what the wait leaves as typed input
    int images;
};

// In a tmux pane the picture asks for focus reports, and goes to the pane's
// place in the terminal tmux runs in; the pane shown again (the focus lost,
// then back) gets the picture again. No report is ever a key, and keys that
// only look like one stay keys.
TEST(PixelDisplaysInTmux, APaneShownAgainGetsThePictureAgainAndReportsAreNoKeys) {
    const std::string dir = fake_tmux_dir();
    ASSERT_FALSE(dir.empty());
    const FocusCase cases[] = {
        {"shown again", {"\x1b[I", "\x1b[O", "\x1b[I", "x"}, "x", 2},
        {"lost and back in one go", {"\x1b[O\x1b[Ix"}, "x", 2},
        {"focus only gained", {"\x1b[I", "y"}, "y", 1},
        {"a cursor key", {"\x1b[A"}, "\x1b[A", 1},
        {"a lone Esc", {"\x1b"}, "\x1b", 1},
    };
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalScript script = sixel_terminal_in_fake_tmux(dir);
        for (const std::string& bytes : c.after_picture) script.steps.push_back({150, bytes});
        const ScriptedRun run = run_scripted(script, [] {
            if (!shows_a_pixel()) return std::string("no display");
            wait_for_typed_key();
            std::string typed;
            for (int byte; (byte = next_typed_byte(
                                false, Clock::now() + std::chrono::milliseconds(50))) >= 0;)
                typed += static_cast<char>(byte);
            closegraph();
            return typed;
        });
        EXPECT_EQ(run.report, c.typed);
        EXPECT_EQ(count(run.output, "\x1b[H\x1bPtmux;\x1b\x1b[4;42H\x1b\x1bPq"),
                  static_cast<std::size_t>(c.images));
        EXPECT_EQ(count(run.output, FOCUS_REPORTS_ON), 1u);
        EXPECT_EQ(run.output.substr(run.output.size() - sizeof FOCUS_REPORTS_OFF + 1),
                  FOCUS_REPORTS_OFF);
    }
    unlink((dir + "/tmux").c_str());
    rmdir(dir.c_str());
}

// A terminal that shrinks keeps what of the image no longer fits below its
// last row, and tmux's clear of the pane scrolls it back into view: after
// the clear and before the smaller picture, the cells the old picture
// covered in the pane are written over, in the terminal tmux runs in.
TEST(PixelDisplaysInTmux, AShrinkBlanksWhatTheOldPictureCovered) {
    const std::string dir = fake_tmux_dir();
    ASSERT_FALSE(dir.empty());
    TerminalScript script = sixel_terminal_in_fake_tmux(dir);
    script.steps.push_back({300, "x"});
    const ScriptedRun run = run_scripted(script, [] {
        if (!shows_a_pixel()) return std::string("no display");
        wait_hook().pump();
        resize_terminal(80, 24, 480, 312);
        wait_for_typed_key();
        closegraph();
        return std::string();
    });
    unlink((dir + "/tmux").c_str());
    rmdir(dir.c_str());
    // The first picture covered 640x480 at 6x13 cells: 107 columns, 37 rows,
    // of which 80 and 24 are left in the pane, from its place at row 4,
    // column 42.
    std::string blanked = "\x1bPtmux;\x1b\x1b[0m";
    for (int row = 0; row < 24; ++row)
        blanked += "\x1b\x1b[" + std::to_string(4 + row) + ";42H" + std::string(80, ' ');
    blanked += "\x1b\\";
    const std::size_t at = run.output.find(blanked);
    ASSERT_NE(at, std::string::npos) << run.output.substr(0, 400);
    EXPECT_EQ(count(run.output, blanked), 1u);
    const std::size_t clear = run.output.rfind(CLEAR_SCREEN, at);
    EXPECT_TRUE(clear != std::string::npos && clear > run.output.find("\x1bPq"))
        << "after the clear that follows the first picture";
    EXPECT_NE(run.output.find("\x1bPq", at), std::string::npos) << "before the smaller picture";
    EXPECT_EQ(sixel_sizes(run.output).back(), std::make_pair(320, 240));
}

}  // namespace

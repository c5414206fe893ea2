// The whole program in a real sixel terminal: xterm as a VT340 on a virtual
// X server, the range typed as a user would, the screen read back.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/displays/display.h"
#include "support/pictures.h"
#include "support/program_environment.h"
#include "support/x_server.h"

namespace {

using Clock = std::chrono::steady_clock;
// Bounds a hang only: xterm on a loaded machine may be slow.
constexpr int WAIT_MS = 30000;

// A program run in the program environment, on the display when one is
// named.
ProgramRun on(const std::string& display) {
    ProgramRun how{.settings = program_environment()};
    if (!display.empty()) set_in(how.settings, "DISPLAY=" + display);
    return how;
}

// Palette index of each pixel: the entry nearest to its colour, -1 for
// colours far from every entry (the terminal's own grey).
std::vector<int> palette_indices(const WindowImage& image) {
    std::vector<int> out(image.pixels.size(), -1);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const int r = int(image.pixels[i] >> 16 & 0xFF);
        const int g = int(image.pixels[i] >> 8 & 0xFF);
        const int b = int(image.pixels[i] & 0xFF);
        for (int c = 0; c < 16; ++c) {
            const Rgb& e = DEFAULT_PALETTE[c];
            if (std::abs(r - e.r) <= 3 && std::abs(g - e.g) <= 3 && std::abs(b - e.b) <= 3)
                out[i] = c;
        }
    }
    return out;
}

constexpr int SHOT_WIDTH = 800;
constexpr int SHOT_HEIGHT = 700;

// Where the 640x480 picture lies in the shot: a black rectangle with the
// terminal's grey left of and above its top left corner.
bool find_picture(const std::vector<int>& shot, int* left, int* top) {
    auto at = [&](int x, int y) { return shot[std::size_t(y) * SHOT_WIDTH + x]; };
    for (int y = 1; y < SHOT_HEIGHT - 480; ++y)
        for (int x = 1; x < SHOT_WIDTH - 640; ++x)
            if (at(x, y) == 0 && at(x - 1, y) == -1 && at(x, y - 1) == -1 &&
                at(x + 639, y + 479) == 0) {
                *left = x;
                *top = y;
                return true;
            }
    return false;
}

int count_colour(const std::vector<int>& shot, int colour) {
    int n = 0;
    for (int c : shot) n += c == colour;
    return n;
}

bool wait_until(const std::function<bool()>& done, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The program started in xterm as a VT340, on a grey background, waiting
// at its prompt.
class SixelTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(screen_.started()) << "Xvfb did not start";
        std::string dir =
            std::string(::testing::TempDir()) + "pixels_xterm_" + std::to_string(getpid());
        ASSERT_EQ(run_program({"mkdir", "-p", dir}, on("")), 0);
        status_file_ = dir + "/status";
        std::remove(status_file_.c_str());
        // Cells of 6x13 on 120x45: room for the whole picture. The shell
        // keeps the terminal open after the run, so its last screen can be
        // read.
        std::string command = "'" CRLOCUS_BINARY "'; echo $? > '" + status_file_ + "'; sleep 60";
        // xterm keeps a log of all the program writes.
        log_file_ = dir + "/log";
        std::remove(log_file_.c_str());
        xterm_ = spawn_program(
            {"xterm", "-ti", "vt340", "-geometry", "120x45+0+0", "-fn", "fixed", "-bg",
             "rgb:60/60/60", "-fg", "white", "-l", "-lf", log_file_, "-e", "sh", "-c", command},
            on(screen_.name()));
        // The prompt is white text on the grey.
        ASSERT_TRUE(wait_until([&] { return count_colour(shot(20), 15) > 100; }, WAIT_MS))
            << "no prompt";
        ASSERT_EQ(run_program({"xdotool", "mousemove", "300", "300"}, on(screen_.name())), 0);
    }
    void TearDown() override { end_program(xterm_); }

    std::vector<int> shot(int height = SHOT_HEIGHT) {
        return palette_indices(screen_.capture_screen(SHOT_WIDTH, height));
    }
    void type_line(const std::string& text) {
        ASSERT_EQ(run_program({"xdotool", "type", "--delay", "30", text}, on(screen_.name())), 0);
        ASSERT_EQ(run_program({"xdotool", "key", "Return"}, on(screen_.name())), 0);
    }
    void press_key() { ASSERT_EQ(run_program({"xdotool", "key", "space"}, on(screen_.name())), 0); }
    // The exit code, once the run has ended.
    std::string status() {
        wait_until([&] { return !read_file(status_file_).empty(); }, WAIT_MS);
        return read_file(status_file_);
    }

    // Compares the picture found in the shot with the framebuffer.
    void expect_picture(const std::vector<int>& s, const Framebuffer& fb, int* top) {
        int left = 0;
        ASSERT_TRUE(find_picture(s, &left, top)) << "no picture";
        int wrong = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                int got = s[std::size_t(*top + y) * SHOT_WIDTH + left + x];
                if (got != fb.at(x, y) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") shows " << got << ", wanted "
                                  << int(fb.at(x, y));
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    std::string log() const { return read_file(log_file_); }
    const std::string& display() const { return screen_.name(); }
    bool ended() const { return !read_file(status_file_).empty(); }

  private:
    VirtualXServer screen_;
    std::string status_file_;
    std::string log_file_;
    pid_t xterm_ = -1;
};

TEST_F(SixelTerminal, TypedRangeShowsTheLocusInPlace) {
    type_line("0 500");
    auto entered = Clock::now();

    std::unique_ptr<Framebuffer> fb = locus_picture();
    int points = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) points += fb->at(x, y) == 2;
    std::vector<int> s;
    ASSERT_TRUE(wait_until(
        [&] {
            s = shot();
            return count_colour(s, 2) >= points;
        },
        WAIT_MS))
        << "the locus did not appear";
    auto shown = Clock::now();
    std::printf(
        "from Enter to the picture complete on the screen: %lld ms\n",
        (long long)std::chrono::duration_cast<std::chrono::milliseconds>(shown - entered).count());
    int top = 0;
    expect_picture(s, *fb, &top);
    // Nothing else was drawn in green.
    EXPECT_EQ(count_colour(s, 2), points);

    // A key ends the run: exit code 0 and the picture gone.
    press_key();
    EXPECT_EQ(status(), "0\n");
    EXPECT_TRUE(wait_until([&] { return count_colour(shot(), 2) == 0; }, WAIT_MS));
}

TEST_F(SixelTerminal, RunTimeErrorLeavesThePictureWithTheReportBelow) {
    // The second sample frequency is too large to be stored: 205 after the
    // axes are drawn.
    type_line("0 1e38");
    EXPECT_EQ(status(), "205\n");
    // The report is white text on the row under the picture.
    auto report_pixels = [](const std::vector<int>& s, int top) {
        int report = 0;
        for (int y = top + 480; y < top + 480 + 16; ++y)
            for (int x = 0; x < SHOT_WIDTH; ++x) report += s[std::size_t(y) * SHOT_WIDTH + x] == 15;
        return report;
    };
    // xterm may still be drawing what the program wrote before it ended.
    std::vector<int> s;
    int left = 0;
    int top = 0;
    wait_until(
        [&] {
            s = shot();
            return find_picture(s, &left, &top) && report_pixels(s, top) > 50;
        },
        WAIT_MS);
    expect_picture(s, *locus_picture(640, 480, false), &top);
    EXPECT_GT(report_pixels(s, top), 50);
}

// The pointer moved over the picture by the X server, as a user moves it:
// xterm reports each move, and the line under the picture names a sample
// in or beside the cell under the pointer. A move is no key; the key that
// ends the run turns the reports off.
TEST_F(SixelTerminal, ThePointerOverThePictureIsReadOut) {
    type_line("0 500");
    std::unique_ptr<Framebuffer> fb = locus_picture();
    int points = 0;
    fb->for_each_lit([&](int, int, std::uint8_t colour) { points += colour == 2; });
    std::vector<int> s;
    int left = 0;
    int top = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            s = shot();
            return count_colour(s, 2) >= points && find_picture(s, &left, &top) &&
                   log().find("\x1b[?1003h\x1b[?1006h") != std::string::npos;
        },
        10000))
        << "no picture, or no reports asked for";
    // Sample 251 of 0 to 500 Hz, as the model places it; cells of 6x13.
    const auto [x, y] = sample_pixel(251);
    ASSERT_EQ(fb->at(x, y), 2);
    ASSERT_EQ(
        run_program({"xdotool", "mousemove", std::to_string(left + x), std::to_string(top + y)},
                    on(display())),
        0);
    int named = -1;
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string written = log();
            const std::size_t at = written.rfind("k = ");
            return at != std::string::npos &&
                   std::sscanf(written.c_str() + at, "k = %d", &named) == 1;
        },
        5000))
        << "no readout";
    const auto [nx, ny] = sample_pixel(named);
    EXPECT_LE(std::abs(nx / 6 - x / 6), 1) << named;
    EXPECT_LE(std::abs(ny / 13 - y / 13), 1) << named;
    EXPECT_FALSE(ended()) << "a move ended the run";

    press_key();
    EXPECT_EQ(status(), "0\n");
    const std::string written = log();
    EXPECT_NE(written.find("\x1b[?1006l\x1b[?1003l", written.rfind("\x1b[?1003h")),
              std::string::npos);
}

}  // namespace

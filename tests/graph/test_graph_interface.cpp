// The graphics interface over a display that keeps the screen in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/graph.h"
#include "platform/graph_testing.h"
#include "platform/key_wait.h"
#include "platform/runtime_error.h"
#include "platform/typed_input.h"
#include "support/memory_display.h"
#include "support/runtime_child.h"

namespace {

using Pixel = std::pair<int, int>;

std::set<Pixel> lit_pixels() {
    const Framebuffer& fb = graph_framebuffer();
    std::set<Pixel> lit;
    for (int y = 0; y < fb.height; ++y) {
        for (int x = 0; x < fb.width; ++x) {
            if (fb.at(x, y) != 0) lit.insert({x, y});
        }
    }
    return lit;
}

// initgraph as the program calls it, the driver to be detected.
void open_detected() {
    std::int16_t driver = DETECT;
    std::int16_t mode = 0;
    initgraph(driver, mode, "");
}

// The display outlives every test's screen: TearDown closes it.
class GraphTest : public ::testing::Test {
  protected:
    MemoryDisplay& use(int width, int height, bool opens = true) {
        display_ = std::make_unique<MemoryDisplay>(width, height, opens);
        graph_use_display(display_.get());
        return *display_;
    }
    void open() {
        open_detected();
        ASSERT_EQ(graphresult(), grOk);
    }
    void TearDown() override {
        closegraph();
        graph_use_display(nullptr);
    }
    std::unique_ptr<MemoryDisplay> display_;
};

TEST_F(GraphTest, OpensBlankAtTheDisplaysSizeAndGivesTheResultOnce) {
    MemoryDisplay& display = use(640, 200);
    std::int16_t driver = DETECT;
    std::int16_t mode = 12345;  // never read
    initgraph(driver, mode, "");
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_EQ(getmaxy(), 199);
    EXPECT_TRUE(lit_pixels().empty());
    EXPECT_EQ(graph_current_position().x, 0);
    EXPECT_EQ(graph_current_position().y, 0);
    EXPECT_EQ(display.opens, 1);
}

TEST_F(GraphTest, ADisplayThatCannotOpenIsNotDetected) {
    MemoryDisplay& display = use(640, 480, false);
    open_detected();
    EXPECT_EQ(graphresult(), grNotDetected);
    EXPECT_EQ(graphresult(), grOk);  // the result is reset once read
    closegraph();                    // nothing to close
    EXPECT_EQ(display.closes, 0);
    EXPECT_EQ(wait_hook().pump, nullptr);
}

// Which pixels make a slanted line is ours to choose; a line has one pixel
// per step along its longer side, none further than half a pixel from the
// ideal line, both end points included.
std::set<Pixel> ideal_line(int x1, int y1, int x2, int y2) {
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    std::set<Pixel> pixels;
    for (int i = 0; i <= steps; ++i) {
        // The one pixel of this step, found among its neighbours across.
        const bool along_x = std::abs(dx) >= std::abs(dy);
        const int major = along_x ? x1 + (dx < 0 ? -i : i) : y1 + (dy < 0 ? -i : i);
        for (int minor = -40; minor <= 40; ++minor) {
            const int x = along_x ? major : minor;
            const int y = along_x ? minor : major;
            // Twice the distance across, in units of the longer side.
            const int across = 2 * std::abs((y - y1) * dx - (x - x1) * dy);
            if (across <= steps) pixels.insert({x, y});
        }
    }
    return pixels;
}

TEST_F(GraphTest, LinesRunInTheDrawingColourFromEndToEnd) {
    use(16, 12);
    struct Case {
        std::int16_t x1, y1, x2, y2;
    };
    const Case cases[] = {{2, 3, 6, 3}, {6, 5, 6, 2}, {5, 5, 1, 1},   {0, 0, 4, 2},
                          {1, 1, 2, 6}, {7, 7, 7, 7}, {15, 0, 0, 11}, {3, 10, 12, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
        open();
        line(c.x1, c.y1, c.x2, c.y2);
        const std::set<Pixel> lit = lit_pixels();
        const int steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        EXPECT_EQ(lit.size(), static_cast<std::size_t>(steps + 1));
        EXPECT_TRUE(lit.count({c.x1, c.y1}) && lit.count({c.x2, c.y2}));
        const std::set<Pixel> allowed = ideal_line(c.x1, c.y1, c.x2, c.y2);
        for (const Pixel& p : lit) {
            EXPECT_TRUE(allowed.count(p)) << p.first << "," << p.second;
            EXPECT_EQ(graph_framebuffer().at(p.first, p.second), 15);
        }
        std::set<int> steps_taken;
        for (const Pixel& p : lit) {
            steps_taken.insert(std::abs(c.x2 - c.x1) >= std::abs(c.y2 - c.y1) ? p.first : p.second);
        }
        EXPECT_EQ(steps_taken.size(), lit.size());
        closegraph();
    }
}

TEST_F(GraphTest, LinesAreClippedToTheScreen) {
    use(16, 12);
    open();
    line(-20, 4, 40, 4);
    line(-32768, -32768, 32767, 32767);
    line(100, -3, 100, 30);
    std::set<Pixel> expected;
    for (int x = 0; x < 16; ++x) expected.insert({x, 4});
    for (int i = 0; i < 12; ++i) expected.insert({i, i});
    EXPECT_EQ(lit_pixels(), expected);
}

TEST_F(GraphTest, PutpixelReplacesInsideAndIgnoresOutside) {
    use(640, 200);
    open();
    line(0, 10, 639, 10);
    putpixel(5, 10, 2);
    putpixel(639, 199, 4);
    putpixel(0, 0, 2 + 16);  // a 16-colour screen keeps the low four bits
    const std::set<Pixel> before = lit_pixels();
    for (auto [x, y] : std::vector<Pixel>{{-1, 0}, {640, 0}, {0, -1}, {0, 200}, {32767, -32768}}) {
        putpixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 2);
    }
    EXPECT_EQ(lit_pixels(), before);
    const Framebuffer& fb = graph_framebuffer();
    EXPECT_EQ(fb.at(5, 10), 2);
    EXPECT_EQ(fb.at(4, 10), 15);
    EXPECT_EQ(fb.at(639, 199), 4);
    EXPECT_EQ(fb.at(0, 0), 2);
}

TEST_F(GraphTest, MovetoOnlyMovesTheCurrentPosition) {
    use(640, 480);
    open();
    moveto(50, 429);
    line(0, 0, 3, 0);  // line leaves the current position alone
    EXPECT_EQ(graph_current_position().x, 50);
    EXPECT_EQ(graph_current_position().y, 429);
    EXPECT_EQ(lit_pixels().size(), 4U);
}

TEST_F(GraphTest, TheWaitShowsThePictureOnlyWhenItChangedOrWasLost) {
    MemoryDisplay& display = use(640, 480);
    open();
    ASSERT_NE(wait_hook().pump, nullptr);
    EXPECT_EQ(wait_hook().fd, -1);
    EXPECT_FALSE(wait_hook().pump());
    EXPECT_EQ(display.pumps, 1);
    EXPECT_EQ(display.shows, 0) << "the blank screen is what the display opened with";

    line(0, 5, 10, 5);
    putpixel(3, 3, 2);
    wait_hook().pump();
    EXPECT_EQ(display.shows, 1);
    // The key that ends the wait wakes it once more.
    wait_hook().pump();
    EXPECT_EQ(display.shows, 1);
    // Drawing what is already there changes nothing.
    putpixel(3, 3, 2);
    line(0, 5, 4, 5);
    wait_hook().pump();
    EXPECT_EQ(display.shows, 1);

    display.wants_repaint = true;
    wait_hook().pump();
    EXPECT_EQ(display.shows, 2);
    wait_hook().pump();
    EXPECT_EQ(display.shows, 2);
    EXPECT_EQ(display.pumps, 6);
}

TEST_F(GraphTest, CloseGivesTheScreenBackOnce) {
    MemoryDisplay& display = use(640, 480);
    open();
    closegraph();
    EXPECT_EQ(display.closes, 1);
    EXPECT_EQ(wait_hook().pump, nullptr);
    closegraph();
    EXPECT_EQ(display.closes, 1);
}

// A run that ends while the screen is open leaves the picture standing; one
// that ends after closegraph has nothing left to leave.
MemoryDisplay* child_display;

void fail_while_open() {
    graph_use_display(child_display);
    open_detected();
    run_error(ERROR_RANGE);
}

// The picture left standing is the one drawn last.
void fail_after_drawing_while_open() {
    graph_use_display(child_display);
    open_detected();
    putpixel(1, 1, 2);
    run_error(ERROR_RANGE);
}

void fail_after_close() {
    graph_use_display(child_display);
    open_detected();
    closegraph();
    run_error(ERROR_RANGE);
}

TEST(GraphEndOfRun, TheLeaveHookRunsOnlyWhileTheScreenIsOpen) {
    MemoryDisplay display(640, 480);
    child_display = &display;
    const char LEFT_BLANK[] = "left after 0 shows\n";
    const ChildRun open_run = run_in_child(fail_while_open);
    EXPECT_EQ(open_run.exit_code, ERROR_RANGE);
    ASSERT_EQ(open_run.out.rfind(LEFT_BLANK, 0), 0U) << open_run.out;
    EXPECT_TRUE(is_report(open_run.out.substr(sizeof LEFT_BLANK - 1), ERROR_RANGE)) << open_run.out;

    const ChildRun drawn_run = run_in_child(fail_after_drawing_while_open);
    EXPECT_EQ(drawn_run.out.rfind("left after 1 shows\n", 0), 0U) << drawn_run.out;

    const ChildRun closed_run = run_in_child(fail_after_close);
    EXPECT_EQ(closed_run.exit_code, ERROR_RANGE);
    EXPECT_TRUE(is_report(closed_run.out, ERROR_RANGE)) << closed_run.out;
}

// Where none of the built-in displays can work (no terminal graphics
// detected, no display server, a terminal that cannot place its cursor),
// initgraph finds nothing.
TEST(DisplayChoice, NothingToShowOnIsNotDetected) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("CRLOCUS_DISPLAY");
    setenv("TERM", "dumb", 1);
    open_detected();
    EXPECT_EQ(graphresult(), grNotDetected);
    EXPECT_EQ(wait_hook().pump, nullptr);
}

}  // namespace

// The plot frame on screens of 640x480 and 640x200.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/graph.h"
#include "platform/graph_testing.h"
#include "plot_frame.h"
#include "support/memory_display.h"
#include "support/runtime_child.h"

namespace {

struct FrameCase {
    int height;
    int origin_y;
};
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << "640x" << c.height;
}

class PlotFrameTest : public ::testing::TestWithParam<FrameCase> {
  protected:
    void TearDown() override {
        closegraph();
        graph_use_display(nullptr);
    }
    std::unique_ptr<MemoryDisplay> display_;
};

TEST_P(PlotFrameTest, DrawsBothAxesThroughTheOriginAndNothingElse) {
    const FrameCase c = GetParam();
    display_ = std::make_unique<MemoryDisplay>(640, c.height);
    graph_use_display(display_.get());
    init_plot_frame();

    EXPECT_EQ(max_x, 639);
    EXPECT_EQ(max_y, c.height - 1);
    EXPECT_EQ(origin_x, 50);
    EXPECT_EQ(origin_y, c.origin_y);
    EXPECT_EQ(graph_current_position().x, 50);
    EXPECT_EQ(graph_current_position().y, c.origin_y);

    std::vector<std::vector<int>> expected(c.height, std::vector<int>(640, 0));
    for (int x = 40; x <= 639; ++x) expected[c.origin_y][x] = 15;
    for (int y = 0; y <= c.origin_y + 10; ++y) expected[y][50] = 15;
    const Framebuffer& fb = graph_framebuffer();
    ASSERT_EQ(fb.width, 640);
    ASSERT_EQ(fb.height, c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (fb.at(x, y) != expected[y][x] && wrong++ < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int{fb.at(x, y)};
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, PlotFrameTest,
                         testing::Values(FrameCase{480, 429}, FrameCase{200, 149}));

MemoryDisplay* closed_display;

void frame_without_a_display() {
    graph_use_display(closed_display);
    init_plot_frame();
}

TEST(PlotFrameFailure, NoDisplayEndsTheRunWithExitCodeOneAndNoMessage) {
    MemoryDisplay display(640, 480, false);
    closed_display = &display;
    const ChildRun run = run_in_child(frame_without_a_display);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
}

}  // namespace

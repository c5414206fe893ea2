// The point plot: which pixel each entry of the response table lights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/graph.h"
#include "platform/graph_testing.h"
#include "platform/runtime_error.h"
#include "plot_frame.h"
#include "point_plot.h"
#include "response_table.h"
#include "support/memory_display.h"
#include "support/runtime_child.h"
#include "support/runtime_disassembly.h"

namespace {

using Pixel = std::pair<int, int>;

struct Point {
    long double re;
    long double im;
};

void fill_table(const std::vector<Point>& points) {
    for (int k = 1; k <= POINT_COUNT; ++k) {
        const Point p = k <= static_cast<int>(points.size()) ? points[k - 1] : Point{0, 0};
        response_table[k - 1] = {extended_to_real48(p.re), extended_to_real48(p.im)};
    }
}

void fill_table_with_entry(const ResponsePoint& entry) {
    for (ResponsePoint& point : response_table) point = entry;
}

std::set<Pixel> pixels_of_colour(int colour) {
    const Framebuffer& fb = graph_framebuffer();
    std::set<Pixel> found;
    for (int y = 0; y < fb.height; ++y) {
        for (int x = 0; x < fb.width; ++x) {
            if (fb.at(x, y) == colour) found.insert({x, y});
        }
    }
    return found;
}

class PointPlotTest : public ::testing::Test {
  protected:
    void plot_on(int height) {
        closegraph();
        display_ = std::make_unique<MemoryDisplay>(640, height);
        graph_use_display(display_.get());
        init_plot_frame();
        plot_response();
    }
    void TearDown() override {
        closegraph();
        graph_use_display(nullptr);
    }
    std::unique_ptr<MemoryDisplay> display_;
};

TEST_F(PointPlotTest, PointsGoRightAndUpFromTheOriginAndRoundHalvesToEven) {
    fill_table({
        {0.125L, 0},       // 37.5 to 38
        {0.375L, 0},       // 112.5 to 112
        {-0.125L, 0},      // -37.5 to -38
        {0, -0.125L},      // 38 rows down
        {0, 0.375L},       // 112 rows up
        {1, 0.5L},         // the largest offsets: 300 right, 150 up
        {0.5L, -0.5L},     // 150 rows down: below the screen
        {0.25L, 0.0625L},  // 75, 18.75 to 19
    });                    // the other entries are 0: the origin
    plot_on(480);

    const std::set<Pixel> points = {{88, 429}, {162, 429}, {12, 429},  {50, 467},
                                    {50, 317}, {350, 279}, {125, 410}, {50, 429}};
    EXPECT_EQ(pixels_of_colour(2), points);
    // The axes are untouched but where a point replaced them.
    std::set<Pixel> axes;
    for (int x = 40; x <= 639; ++x) axes.insert({x, 429});
    for (int y = 0; y <= 439; ++y) axes.insert({50, y});
    for (const Pixel& p : points) axes.erase(p);
    EXPECT_EQ(pixels_of_colour(15), axes);
}

TEST_F(PointPlotTest, ZeroToFiveHundredHertzOnAFullScreen) {
    f_low = extended_to_real48(0);
    f_high = extended_to_real48(500);
    compute_response();
    const std::vector<ResponsePoint> table(std::begin(response_table), std::end(response_table));

    const std::pair<int, Pixel> expected[] = {{1, {50, 427}}, {100, {135, 294}}, {500, {322, 342}}};
    for (const auto& [k, pixel] : expected) {
        SCOPED_TRACE(k);
        fill_table_with_entry(table[k - 1]);
        plot_on(480);
        EXPECT_EQ(pixels_of_colour(2), std::set<Pixel>{pixel});
    }
    // Every entry lands on the screen.
    for (int k = 1; k <= POINT_COUNT; ++k) {
        fill_table_with_entry(table[k - 1]);
        plot_on(480);
        EXPECT_EQ(pixels_of_colour(2).size(), 1U) << "entry " << k;
    }
}

TEST_F(PointPlotTest, OnAScreenOf200RowsTheTopOfTheCircleFallsOffRowMinusOne) {
    f_low = extended_to_real48(0);
    f_high = extended_to_real48(500);
    compute_response();
    const std::vector<ResponsePoint> table(std::begin(response_table), std::end(response_table));

    std::vector<int> not_drawn;
    std::set<Pixel> every_drawn;
    for (int k = 1; k <= POINT_COUNT; ++k) {
        fill_table_with_entry(table[k - 1]);
        plot_on(200);
        const std::set<Pixel> drawn = pixels_of_colour(2);
        EXPECT_LE(drawn.size(), 1U);
        every_drawn.insert(drawn.begin(), drawn.end());
        if (drawn.empty()) {
            not_drawn.push_back(k);
            // 150 rows above the origin: row -1 here, row 279 on 480 rows.
            plot_on(480);
            ASSERT_EQ(pixels_of_colour(2).size(), 1U) << "entry " << k;
            EXPECT_EQ(pixels_of_colour(2).begin()->second, 279) << "entry " << k;
        }
    }
    std::vector<int> top;
    for (int k = 147; k <= 172; ++k) top.push_back(k);
    EXPECT_EQ(not_drawn, top);

    // All at once, the run goes on past the points it does not draw.
    std::copy(table.begin(), table.end(), response_table);
    plot_on(200);
    EXPECT_EQ(pixels_of_colour(2), every_drawn);
}

// A coordinate that cannot be passed on ends the run.
Point failing_point;

void plot_failing_point() {
    static MemoryDisplay display(640, 480);
    graph_use_display(&display);
    init_plot_frame();
    fill_table({failing_point});
    plot_response();
}

struct FailureCase {
    Point point;
    int error;
    const char* why;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.why;
}

class PointPlotFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PointPlotFailureTest, EndsTheRunWithTheError) {
    SCOPED_TRACE(GetParam().why);
    failing_point = GetParam().point;
    const ChildRun run = run_in_child(plot_failing_point);
    EXPECT_EQ(run.exit_code, GetParam().error);
    // The axes drawn so far are shown, and stay.
    const char LEFT[] = "left after 1 shows\n";
    ASSERT_EQ(run.out.rfind(LEFT, 0), 0U) << run.out;
    const std::string report = run.out.substr(sizeof LEFT - 1);
    EXPECT_TRUE(is_report(report, GetParam().error)) << report;
    const long long start =
        static_cast<long long>(reinterpret_cast<std::uintptr_t>(&plot_response) - image_start());
    EXPECT_GT(report_offset(report), start) << "the place lies in plot_response";
    EXPECT_LT(report_offset(report), start + symbol_size("_Z13plot_responsev"))
        << "the place lies in plot_response";
}

// 7158278.6667 x 300 rounds to 2147483600, less than 50 below the 32-bit
// bound.
INSTANTIATE_TEST_SUITE_P(
    Coordinates, PointPlotFailureTest,
    testing::Values(FailureCase{{200, 0}, ERROR_RANGE, "x beyond 16 bits"},
                    FailureCase{{0, 200}, ERROR_RANGE, "y beyond 16 bits"},
                    FailureCase{{7158278.6667L, 0}, ERROR_ARITHMETIC_OVERFLOW, "x beyond 32 bits"},
                    FailureCase{{0, -7158278.6667L}, ERROR_ARITHMETIC_OVERFLOW, "y beyond 32 bits"},
                    FailureCase{{200, 1e30L}, ERROR_RANGE, "x is checked before im is read"},
                    FailureCase{{1e30L, 0}, ERROR_INVALID_OPERATION, "no 32-bit integer"}));

// Each sample drawn is marked at its pixel for the readout, one off the
// screen not at all; of samples on one pixel the first is named.
TEST_F(PointPlotTest, EachSampleDrawnIsMarkedAtItsPixel) {
    fill_table({{0.125L, 0}, {0.5L, -0.5L}});  // (88, 429), then below the screen
    set_sample_labeller([](std::int16_t k, char* out, std::size_t size) {
        std::snprintf(out, size, "sample %d", k);
    });
    plot_on(480);
    ASSERT_NE(display_->samples, nullptr);
    const SampleMarks& marks = *display_->samples;
    EXPECT_EQ(marks.nearest(88, 429, 0), 1);
    EXPECT_EQ(marks.nearest(50, 429, 0), 3);  // 3 to 500 are at the origin
    EXPECT_EQ(marks.nearest(200, 479, 100), -1);
    EXPECT_EQ(marks.label(2), "sample 2");
}

// The nearest within reach, counted in whole pixels either way; for a cell,
// one inside it before a nearer one beside it.
TEST(SampleMarks, NameTheNearestWithinReach) {
    SampleMarks marks;
    EXPECT_TRUE(marks.empty());
    for (const SampleMark mark : {SampleMark{100, 100, 1}, SampleMark{104, 100, 2},
                                  SampleMark{100, 100, 3}, SampleMark{120, 120, 4}})
        marks.add(mark);
    EXPECT_EQ(marks.nearest(101, 100, 6), 1);
    EXPECT_EQ(marks.nearest(103, 100, 6), 2);
    EXPECT_EQ(marks.nearest(106, 105, 6), 2);   // 2 is sqrt(29) off, 1 sqrt(61): only 2
    EXPECT_EQ(marks.nearest(106, 106, 6), -1);  // 2 is sqrt(40) off
    EXPECT_EQ(marks.nearest(110, 100, 6), 2);
    EXPECT_EQ(marks.nearest(111, 100, 6), -1);
    EXPECT_EQ(marks.nearest_to_box(102, 96, 106, 104, 4, 4), 2);  // 2 inside, 1 and 3 beside
    EXPECT_EQ(marks.nearest_to_box(94, 96, 98, 104, 4, 0), 1);    // 2 and 1 (3) beside: 1 nearest
    EXPECT_EQ(marks.nearest_to_box(94, 96, 98, 104, 1, 8), -1);
    EXPECT_EQ(marks.nearest_to_box(116, 116, 124, 124, 0, 0), 4);
    EXPECT_EQ(marks.nearest_to_box(100, 81, 101, 91, 0, 10), 1);  // below, within a cell's height
    EXPECT_EQ(marks.nearest_to_box(100, 81, 101, 91, 0, 9), -1);
}

}  // namespace

// The window display and its helper process together, as the program uses
// them, on a virtual X server.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/displays/all_displays.h"
#include "platform/displays/palette.h"
#include "support/processes.h"
#include "support/x_server.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr char TITLE[] = "crlocus 0..500 Hz";

std::uint32_t rgb(const Rgb& c) {
    return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

// The helper among this process's children, 0 when there is none.
pid_t helper_pid() {
    return child_named(getpid(), "crlocus-window");
}

class WindowHelperTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = std::make_unique<VirtualXServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(server.started());
        setenv("DISPLAY", server.name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        // Colour 0 nowhere, so that the picture's edge shows against the
        // black border around it.
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) fb.set(x, y, 1 + (x * 7 + y * 13 + (x ^ y)) % 15);
        }
    }

    void TearDown() override {
        if (display) display->close();
    }

    void open_window() {
        display = make_window_display();
        display->set_title(TITLE);
        ASSERT_TRUE(display->open());
        window = server.find_window(TITLE, 30000);
        ASSERT_NE(window, 0u);
    }

    // The window open with the picture shown in it.
    void open_and_see_the_picture() {
        ASSERT_NO_FATAL_FAILURE(open_window());
        display->show(fb);
        ASSERT_TRUE(pump_until([&] { return shows_picture(WIDTH, HEIGHT, 1, 0, 0); }));
    }

    // Waits as the final wait does, until done() or the time is up; a pump
    // that reports the end of the wait is recorded in ended.
    bool pump_until(const std::function<bool()>& done, int timeout_ms = 30000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{display->event_fd(), POLLIN, 0};
            poll(&p, 1, 20);
            if (display->pump(fb)) ended = true;
            if (done()) return true;
        }
        return false;
    }

    // The picture drawn at the given scale with its top-left corner at
    // (left, top) of a window of width x height, the rest black.
    bool shows_picture(int width, int height, int scale, int left, int top) {
        WindowImage image = server.capture(window);
        if (image.width != width || image.height != height) return false;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int px = (x - left) / scale;
                int py = (y - top) / scale;
                bool inside = x >= left && y >= top && px < WIDTH && py < HEIGHT;
                std::uint32_t expected = inside ? rgb(DEFAULT_PALETTE[fb.at(px, py)]) : 0;
                if (image.at(x, y) != expected) return false;
            }
        }
        return true;
    }

    static inline std::unique_ptr<VirtualXServer> server_;
    VirtualXServer& server = *server_;
    Framebuffer fb;
    std::unique_ptr<Display> display;
    unsigned long window = 0;
    bool ended = false;
};

TEST_F(WindowHelperTest, OpensBlackUnderItsTitleAndShowsThePicturePixelForPixel) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    EXPECT_EQ(server.title(window), TITLE);
    WindowImage image = server.capture(window);
    ASSERT_EQ(image.width, WIDTH);
    ASSERT_EQ(image.height, HEIGHT);
    for (std::uint32_t pixel : image.pixels) ASSERT_EQ(pixel, 0u);

    display->show(fb);
    EXPECT_TRUE(pump_until([&] { return shows_picture(WIDTH, HEIGHT, 1, 0, 0); }));
    // A change comes through too.
    fb.set(20, 10, 0);
    display->show(fb);
    EXPECT_TRUE(pump_until([&] { return shows_picture(WIDTH, HEIGHT, 1, 0, 0); }));
    EXPECT_FALSE(ended);
}

TEST_F(WindowHelperTest, ScalesByWholeNumbersCentredOnBlack) {
    struct Case {
        int width, height, scale, left, top;
    };
    const Case cases[] = {
        {1400, 1000, 2, 60, 20},  // 2.19 x 2.08: down to 2
        {2000, 1500, 3, 40, 30},
        {1300, 1500, 2, 10, 270},  // the width limits it
        {700, 500, 1, 30, 10},
    };
    ASSERT_NO_FATAL_FAILURE(open_window());
    display->show(fb);
    for (const Case& c : cases) {
        server.resize(window, c.width, c.height);
        EXPECT_TRUE(pump_until([&] {
            return shows_picture(c.width, c.height, c.scale, c.left, c.top);
        })) << c.width
            << "x" << c.height;
    }
}

TEST_F(WindowHelperTest, RepaintsWhatTheDesktopUncovers) {
    ASSERT_NO_FATAL_FAILURE(open_and_see_the_picture());

    // The helper held still meanwhile, so that what the server shows is what
    // it kept of the window by itself.
    pid_t helper = helper_pid();
    ASSERT_NE(helper, 0);
    kill(helper, SIGSTOP);
    server.cover_screen();
    WindowImage image = server.capture(window);
    kill(helper, SIGCONT);
    ASSERT_EQ(image.at(0, 0), 0xFFFFFFu) << "the server kept the window's contents itself";
    EXPECT_TRUE(pump_until([&] { return shows_picture(WIDTH, HEIGHT, 1, 0, 0); }));
}

TEST_F(WindowHelperTest, AKeystrokeInTheWindowEndsTheWaitAModifierAloneDoesNot) {
    struct Case {
        const char* key;
        bool ends;
    };
    const Case cases[] = {
        {"Shift_L", false}, {"Control_R", false}, {"Alt_L", false}, {"Caps_Lock", false},
        {"q", true},        {"Return", true},     {"F1", true},     {"space", true},
    };
    ASSERT_NO_FATAL_FAILURE(open_window());
    display->show(fb);
    for (const Case& c : cases) {
        ended = false;
        server.press_key(window, c.key);
        if (c.ends) {
            EXPECT_TRUE(pump_until([&] { return ended; })) << c.key;
        } else {
            pump_until([] { return false; }, 300);
            EXPECT_FALSE(ended) << c.key;
        }
    }
}

TEST_F(WindowHelperTest, ClosingTheWindowEndsTheWait) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    display->show(fb);
    server.request_close(window);
    EXPECT_TRUE(pump_until([&] { return ended; }));
}

// The final wait sleeps in poll on the channel, and the helper on the
// server's connection: either one woken again and again would spin.
TEST_F(WindowHelperTest, TheChannelAndTheHelperStayQuietWhileNothingHappens) {
    ASSERT_NO_FATAL_FAILURE(open_and_see_the_picture());
    pid_t helper = helper_pid();
    ASSERT_NE(helper, 0);
    long long before = cpu_time_ns(helper);
    int wakeups = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{display->event_fd(), POLLIN, 0};
        if (poll(&p, 1, 100) > 0) ++wakeups;
        EXPECT_FALSE(display->pump(fb));
    }
    EXPECT_LE(wakeups, 1);
    EXPECT_LT(cpu_time_ns(helper) - before, 20'000'000) << "ns of the helper's processor time";
}

TEST_F(WindowHelperTest, LosingTheServerCountsAsClosingTheWindow) {
    VirtualXServer own;
    ASSERT_TRUE(own.started());
    setenv("DISPLAY", own.name().c_str(), 1);
    display = make_window_display();
    ASSERT_TRUE(display->open());
    display->show(fb);
    own.stop();
    EXPECT_TRUE(pump_until([&] { return ended; }));
    display->close();
    display.reset();
    EXPECT_EQ(helper_pid(), 0) << "the helper was waited for";
}

// A forwarded connection where the server offers shared memory and refuses
// every use of it: SDL alone would die of the refusal.
TEST_F(WindowHelperTest, AForwardedConnectionWithoutSharedMemoryShowsThePicture) {
    ForwardedDisplay forwarded(server);
    ASSERT_NE(forwarded.name(), "");
    setenv("DISPLAY", forwarded.name().c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(open_and_see_the_picture());
    EXPECT_FALSE(ended);
}

TEST_F(WindowHelperTest, AConnectionCutWhileOpeningMeansNoWindow) {
    ForwardedDisplay forwarded(server, 100'000);
    ASSERT_NE(forwarded.name(), "");
    setenv("DISPLAY", forwarded.name().c_str(), 1);
    display = make_window_display();
    EXPECT_FALSE(display->open());
    display.reset();
    EXPECT_EQ(helper_pid(), 0);
}

TEST_F(WindowHelperTest, WithoutADisplayServerNothingOpensAndNothingIsLeftRunning) {
    for (const char* name : std::initializer_list<const char*>{"", ":none", nullptr}) {
        if (name) {
            setenv("DISPLAY", name, 1);
        } else {
            unsetenv("DISPLAY");
        }
        EXPECT_FALSE(make_window_display()->open()) << (name ? name : "unset");
        EXPECT_EQ(helper_pid(), 0);
    }

    setenv("DISPLAY", server.name().c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(open_window());
    display->close();
    display.reset();
    EXPECT_FALSE(server.exists(window));
    EXPECT_EQ(helper_pid(), 0);
    ASSERT_NO_FATAL_FAILURE(open_window());
}

}  // namespace

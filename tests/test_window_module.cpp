// The SDL window module on its own, loaded as the program loads it, on a
// virtual X server.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/displays/window_module.h"
#include "support/x_server.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr char TITLE[] = "crlocus 0..500 Hz";

// Colour 0 is not black here, so that the picture's edge shows against the
// black border around it.
std::uint32_t palette_colour(int index) {
    return 0x000010u + static_cast<std::uint32_t>(index) * 0x0F0B00u;
}

class WindowModuleTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        void* handle = dlopen(CRLOCUS_WINDOW_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(handle, WINDOW_MODULE_ENTRY));
        ASSERT_NE(entry, nullptr);
        module = entry();
        ASSERT_EQ(module->version, WINDOW_MODULE_VERSION);
        server_ = std::make_unique<VirtualXServer>();
    }

    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(server.started());
        setenv("DISPLAY", server.name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        for (int i = 0; i < 16; ++i) palette[i] = palette_colour(i);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) pixels[y][x] = (x * 7 + y * 13 + (x ^ y)) & 15;
        }
    }

    void TearDown() override { module->close(); }

    void open_window() {
        ASSERT_TRUE(module->open(TITLE, palette, WIDTH, HEIGHT));
        window = server.find_window("crlocus", 5000);
        ASSERT_NE(window, 0u);
    }

    // Pumps as the final wait does, until done() or the time is up; a pump
    // that reports the end of the wait is recorded in ended.
    bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{module->event_fd(), POLLIN, 0};
            poll(&p, 1, 20);
            if (module->pump(&picture)) ended = true;
            if (done()) return true;
        }
        return false;
    }

    // The picture drawn at the given scale with its top-left corner at
    // (left, top) of a window of width x height, the rest black.
    bool shows_picture(int width, int height, int scale, int left, int top, WindowImage* image) {
        *image = server.capture(window);
        if (image->width != width || image->height != height) return false;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int px = (x - left) / scale;
                int py = (y - top) / scale;
                bool inside = x >= left && y >= top && px < WIDTH && py < HEIGHT;
                std::uint32_t expected = inside ? palette[pixels[py][px]] : 0;
                if (image->at(x, y) != expected) return false;
            }
        }
        return true;
    }

    // Opens a window on a server of its own, stops the server and waits as
    // the program does: the exit code for the death test.
    int wait_through_losing_the_server() {
        VirtualXServer own;
        setenv("DISPLAY", own.name().c_str(), 1);
        if (!module->open(TITLE, palette, WIDTH, HEIGHT)) return 3;
        module->show(&picture);
        own.stop();
        bool closed = false;
        for (int i = 0; i < 250 && !closed; ++i) {
            pollfd p{module->event_fd(), POLLIN, 0};
            poll(&p, 1, 20);
            closed = module->pump(&picture);
        }
        // Nothing touches the lost connection again.
        module->show(&picture);
        module->close();
        return closed ? 0 : 4;
    }

    static inline const WindowModule* module = nullptr;
    static inline std::unique_ptr<VirtualXServer> server_;
    VirtualXServer& server = *server_;

    std::uint32_t palette[16];
    std::uint8_t pixels[HEIGHT][WIDTH];
    WindowPicture picture{&pixels[0][0], WIDTH, HEIGHT, WIDTH};
    unsigned long window = 0;
    bool ended = false;
};

TEST_F(WindowModuleTest, OpensBlackAndShowsThePicturePixelForPixel) {
    open_window();
    EXPECT_EQ(server.title(window), TITLE);
    WindowImage image = server.capture(window);
    ASSERT_EQ(image.width, WIDTH);
    ASSERT_EQ(image.height, HEIGHT);
    for (std::uint32_t pixel : image.pixels) ASSERT_EQ(pixel, 0u);

    module->show(&picture);
    EXPECT_TRUE(pump_until([&] { return shows_picture(WIDTH, HEIGHT, 1, 0, 0, &image); }));
    EXPECT_FALSE(ended);
}

TEST_F(WindowModuleTest, ScalesByWholeNumbersCentredOnBlack) {
    struct Case {
        int width, height, scale, left, top;
    };
    const Case cases[] = {
        {1400, 1000, 2, 60, 20},  // 2.19 x 2.08: down to 2
        {2000, 1500, 3, 40, 30},
        {1300, 1500, 2, 10, 270},  // the width limits it
        {700, 500, 1, 30, 10},
    };
    open_window();
    module->show(&picture);
    for (const Case& c : cases) {
        server.resize(window, c.width, c.height);
        WindowImage image;
        EXPECT_TRUE(pump_until([&] {
            return shows_picture(c.width, c.height, c.scale, c.left, c.top, &image);
        })) << c.width
            << "x" << c.height;
    }
}

TEST_F(WindowModuleTest, RepaintsWhatTheDesktopUncovers) {
    open_window();
    module->show(&picture);
    WindowImage image;
    ASSERT_TRUE(pump_until([&] { return shows_picture(WIDTH, HEIGHT, 1, 0, 0, &image); }));

    server.cover_screen();
    image = server.capture(window);
    ASSERT_EQ(image.at(0, 0), 0xFFFFFFu) << "the server kept the window's contents itself";
    EXPECT_TRUE(pump_until([&] { return shows_picture(WIDTH, HEIGHT, 1, 0, 0, &image); }));
}

TEST_F(WindowModuleTest, AKeystrokeInTheWindowEndsTheWaitAModifierAloneDoesNot) {
    struct Case {
        const char* key;
        bool ends;
    };
    const Case cases[] = {
        {"Shift_L", false}, {"Control_R", false}, {"Alt_L", false}, {"Caps_Lock", false},
        {"q", true},        {"Return", true},     {"F1", true},     {"space", true},
    };
    open_window();
    module->show(&picture);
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

TEST_F(WindowModuleTest, ClosingTheWindowEndsTheWait) {
    open_window();
    module->show(&picture);
    server.request_close(window);
    EXPECT_TRUE(pump_until([&] { return ended; }));
}

// The final wait sleeps in poll on the connection: a pump that left anything
// unread or queued would wake it at once, again and again.
TEST_F(WindowModuleTest, TheConnectionStaysQuietWhileNothingHappens) {
    open_window();
    module->show(&picture);
    WindowImage image;
    ASSERT_TRUE(pump_until([&] { return shows_picture(WIDTH, HEIGHT, 1, 0, 0, &image); }));
    int wakeups = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{module->event_fd(), POLLIN, 0};
        if (poll(&p, 1, 100) > 0) ++wakeups;
        EXPECT_FALSE(module->pump(&picture));
    }
    EXPECT_LE(wakeups, 1);
}

// Xlib's own answer to a lost connection is to end the process on the spot.
TEST_F(WindowModuleTest, LosingTheServerCountsAsClosingTheWindow) {
    EXPECT_EXIT(_exit(wait_through_losing_the_server()), ::testing::ExitedWithCode(0), "");
}

TEST_F(WindowModuleTest, WithoutADisplayServerNothingOpensAndNothingIsLeftOpen) {
    unsetenv("DISPLAY");
    EXPECT_FALSE(module->open(TITLE, palette, WIDTH, HEIGHT));
    setenv("DISPLAY", "", 1);
    EXPECT_FALSE(module->open(TITLE, palette, WIDTH, HEIGHT));

    setenv("DISPLAY", server.name().c_str(), 1);
    open_window();
    module->close();
    EXPECT_TRUE(pump_until([&] { return !server.exists(window); }));
    open_window();
}

}  // namespace

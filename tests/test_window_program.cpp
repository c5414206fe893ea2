// The whole program with the dialogue on a pseudo-terminal and the picture in
// a window on a virtual X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "support/pictures.h"
#include "support/pty_session.h"
#include "support/x_server.h"

namespace {

constexpr char PROMPT[] = "V jakem rozmezi frekvence chcete charakteristiku vykreslit :";

// The picture of the range 0 to 500 Hz in the window's colours.
WindowImage expected_picture() {
    const std::unique_ptr<Framebuffer> fb = locus_picture();
    WindowImage image;
    image.width = fb->width;
    image.height = fb->height;
    for (int y = 0; y < fb->height; ++y) {
        for (int x = 0; x < fb->width; ++x) {
            const Rgb& c = DEFAULT_PALETTE[fb->pixels[y][x]];
            image.pixels.push_back(std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
        }
    }
    return image;
}

bool maps_library(pid_t pid, const std::string& name) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}

// Nanoseconds the process has run on a processor.
long long cpu_time_ns(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    schedstat >> ns;
    return ns;
}

std::string status_field(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            std::size_t start = line.find_first_not_of(" \t", field.size() + 1);
            return line.substr(start);
        }
    }
    return "";
}

bool screen_blank(const PtySession& session) {
    for (int row = 0; row < 25; ++row) {
        if (!session.row_text(row).empty()) return false;
    }
    return true;
}

class WindowProgramTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = std::make_unique<VirtualXServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override { ASSERT_TRUE(server.started()); }

    // The program started on a terminal that shows no pixels, asked for the
    // range 0 to 500; the run stands at Enter.
    void start(const std::vector<std::string>& overrides) {
        PtyOptions options;
        options.set("TERM=xterm").set("DISPLAY=" + server.name());
        for (const std::string& setting : overrides) options.set(setting);
        session = std::make_unique<PtySession>(CRLOCUS_BINARY, std::vector<std::string>{}, options);
        ASSERT_TRUE(session->wait_for_text(PROMPT, 5000)) << session->screen_text();
        session->type("0 500");
        ASSERT_TRUE(session->wait_for_text("0 500", 5000));
    }

    // Enter, then the window with the whole picture in it.
    void enter_and_see_the_window() { enter_and_see_the_window_on(server); }
    void enter_and_see_the_window_on(VirtualXServer& x) {
        auto entered = std::chrono::steady_clock::now();
        session->type("\r");
        // Titled with the range typed.
        window = x.find_window("crlocus 0..500 Hz", 5000);
        ASSERT_NE(window, 0u) << session->screen_text();
        WindowImage expected = expected_picture();
        WindowImage shown;
        auto deadline = entered + std::chrono::seconds(5);
        do {
            shown = x.capture(window);
        } while (shown.pixels != expected.pixels && std::chrono::steady_clock::now() < deadline);
        enter_to_picture = std::chrono::steady_clock::now() - entered;
        ASSERT_EQ(shown.width, 640);
        ASSERT_EQ(shown.height, 480);
        int wrong = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (shown.at(x, y) != expected.at(x, y) && ++wrong <= 10) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                  << shown.at(x, y) << ", not " << expected.at(x, y);
                }
            }
        }
        ASSERT_EQ(wrong, 0);
    }

    static inline std::unique_ptr<VirtualXServer> server_;
    VirtualXServer& server = *server_;
    std::unique_ptr<PtySession> session;
    unsigned long window = 0;
    std::chrono::steady_clock::duration enter_to_picture{};
};

TEST_F(WindowProgramTest, TheLocusIsDrawnInAWindowAndAKeyThereEndsTheRun) {
    start({});
    ASSERT_FALSE(maps_library(session->pid(), "libSDL2"));
    enter_and_see_the_window();
    EXPECT_TRUE(maps_library(session->pid(), "libSDL2"));
    // The dialogue stays in the terminal meanwhile.
    EXPECT_NE(session->screen_text().find(PROMPT), std::string::npos);

    server.press_key(window, "x");
    EXPECT_EQ(session->wait_exit(5000), 0);
    EXPECT_TRUE(screen_blank(*session)) << session->screen_text();
    EXPECT_EQ(session->read_pending_input(), "");
}

TEST_F(WindowProgramTest, AKeyInTheTerminalEndsTheRunAndStaysForTheShell) {
    start({});
    enter_and_see_the_window();
    session->type("q");
    EXPECT_EQ(session->wait_exit(5000), 0);
    EXPECT_TRUE(screen_blank(*session)) << session->screen_text();
    EXPECT_EQ(session->read_pending_input(), "q");
    EXPECT_FALSE(server.exists(window));
}

TEST_F(WindowProgramTest, ClosingTheWindowEndsTheRun) {
    start({});
    enter_and_see_the_window();
    server.request_close(window);
    EXPECT_EQ(session->wait_exit(5000), 0);
    EXPECT_TRUE(screen_blank(*session)) << session->screen_text();
}

// Xlib alone would end the process at once with exit code 1, the terminal
// left in raw mode.
TEST_F(WindowProgramTest, LosingTheDisplayServerEndsTheRunAsClosingTheWindowDoes) {
    VirtualXServer own;
    ASSERT_TRUE(own.started());
    start({"DISPLAY=" + own.name()});
    enter_and_see_the_window_on(own);
    own.stop();
    EXPECT_EQ(session->wait_exit(5000), 0);
    termios settings = session->terminal_settings();
    EXPECT_TRUE(settings.c_lflag & ICANON);
    EXPECT_TRUE(settings.c_lflag & ECHO);
}

TEST_F(WindowProgramTest, TheWaitSleepsOnTheTerminalAndTheWindowAlike) {
    start({});
    enter_and_see_the_window();
    long long before = cpu_time_ns(session->pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long long used = cpu_time_ns(session->pid()) - before;
    EXPECT_LT(used, 20'000'000) << "ns of processor time in a 2 s wait";
    std::cout << "Enter to the picture in the window: "
              << std::chrono::duration<double, std::milli>(enter_to_picture).count() << " ms\n"
              << "processor time in a 2 s wait: " << used / 1000 << " us\n"
              << "peak memory (VmHWM): " << status_field(session->pid(), "VmHWM") << "\n";
    session->type("q");
    EXPECT_EQ(session->wait_exit(5000), 0);
}

TEST_F(WindowProgramTest, WithoutADisplayServerThePictureIsInTheTerminal) {
    start({"DISPLAY="});
    session->type("\r");
    // A braille cell of the picture.
    ASSERT_TRUE(session->wait_for(
        [&] {
            for (int row = 0; row < 25; ++row) {
                for (int col = 0; col < 80; ++col) {
                    std::uint32_t c = session->cell_char(row, col);
                    if (c > 0x2800 && c <= 0x28FF) return true;
                }
            }
            return false;
        },
        5000))
        << session->screen_text();
    EXPECT_FALSE(maps_library(session->pid(), "libSDL2"));
    EXPECT_FALSE(maps_library(session->pid(), "crlocus-window"));
    session->type("q");
    EXPECT_EQ(session->wait_exit(5000), 0);
}

TEST_F(WindowProgramTest, AForcedWindowWithoutADisplayServerEndsTheRunWithExitCode1) {
    start({"DISPLAY=", "CRLOCUS_DISPLAY=window"});
    session->type("\r");
    EXPECT_EQ(session->wait_exit(5000), 1);
    EXPECT_NE(session->screen_text().find(std::string(PROMPT) + " 0 500"), std::string::npos)
        << session->screen_text();
}

}  // namespace

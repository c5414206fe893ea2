// The window display as the graphics interface uses it: the helper found
// beside the program or where it is installed, the program's floating-point
// traps armed, on a virtual X server.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/displays/all_displays.h"
#include "platform/extended.h"
#include "support/x_server.h"

namespace {

namespace fs = std::filesystem;

std::uint32_t rgb(const Rgb& c) {
    return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

class WindowDisplayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<VirtualXServer>();
        setup_floating_point();
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(server.started());
        setenv("DISPLAY", server.name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        // Every colour in bands, with a line of colour 15 across them.
        for (int y = 0; y < fb.height; ++y) {
            for (int x = 0; x < fb.width; ++x) fb.set(x, y, y == 429 ? 15 : (x / 40) & 15);
        }
    }

    bool pump_until(Display& display, const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{display.event_fd(), POLLIN, 0};
            poll(&p, 1, 20);
            if (display.pump(fb)) ended = true;
            if (done()) return true;
        }
        return false;
    }

    bool shows_framebuffer(unsigned long window) {
        WindowImage image = server.capture(window);
        if (image.width != fb.width || image.height != fb.height) return false;
        for (int y = 0; y < fb.height; ++y) {
            for (int x = 0; x < fb.width; ++x) {
                if (image.at(x, y) != rgb(DEFAULT_PALETTE[fb.at(x, y)])) return false;
            }
        }
        return true;
    }

    static inline std::unique_ptr<VirtualXServer> server_;
    VirtualXServer& server = *server_;
    Framebuffer fb;
    bool ended = false;
};

TEST_F(WindowDisplayTest, ShowsTheFramebufferInTheDefaultPaletteUnderItsTitle) {
    std::unique_ptr<Display> display = make_window_display();
    display->set_title("crlocus 0..500 Hz");
    ASSERT_TRUE(display->open());
    EXPECT_EQ(display->width(), 640);
    EXPECT_EQ(display->height(), 480);
    EXPECT_GE(display->event_fd(), 0);
    unsigned long window = server.find_window("crlocus 0..500 Hz", 30000);
    ASSERT_NE(window, 0u);

    display->show(fb);
    EXPECT_TRUE(pump_until(*display, [&] { return shows_framebuffer(window); }));
    server.press_key(window, "x");
    EXPECT_TRUE(pump_until(*display, [&] { return ended; }));
    display->close();
    for (int i = 0; i < 3000 && server.exists(window); ++i) usleep(10000);
    EXPECT_FALSE(server.exists(window));
}

TEST_F(WindowDisplayTest, WithoutADisplayServerItDoesNotOpen) {
    unsetenv("DISPLAY");
    EXPECT_FALSE(make_window_display()->open());
}

fs::path root() {
    return fs::temp_directory_path() / ("crlocus-window-" + std::to_string(getpid()));
}

// Runs a copy of the probe from a layout of its own: true when the window
// opened there.
bool opens_from(const fs::path& root, const fs::path& program, const fs::path& helper_place,
                bool helper_runs, const std::vector<std::string>& env) {
    fs::remove_all(root);
    fs::create_directories(root / program.parent_path());
    fs::copy_file(CRLOCUS_WINDOW_PROBE, root / program);
    if (!helper_place.empty()) {
        fs::create_directories(root / helper_place);
        fs::path helper = root / helper_place / "crlocus-window";
        if (helper_runs) {
            fs::copy_file(CRLOCUS_WINDOW_HELPER_PATH, helper);
        } else {
            std::ofstream(helper) << "not a program\n";
            fs::permissions(helper, fs::perms::owner_exec, fs::perm_options::add);
        }
    }
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
        std::string path = (root / program).string();
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    fs::remove_all(root);
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3))
        << "status " << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(WindowDisplayTest, TheHelperIsFoundBesideTheProgramOrWhereItIsInstalled) {
    struct Case {
        const char* program;
        const char* helper_place;  // "" for none
        bool runs;
        bool opens;
    };
    const Case cases[] = {
        {"probe", ".", true, true},         {"bin/probe", "lib/crlocus", true, true},
        {"bin/probe", "", true, false},     {"bin/probe", "lib", true, false},
        {"bin/probe", "bin", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            opens_from(root(), c.program, c.helper_place, c.runs, {"DISPLAY=" + server.name()}),
            c.opens)
            << c.program << " with the helper in '" << c.helper_place << "'";
    }
}

// OpenGL drivers raise floating-point exceptions as a matter of course; the
// program's traps must not reach them. (What Mesa's driver leaks is no fault
// of the program's: the leak check is left out for this run.)
TEST_F(WindowDisplayTest, AnOpenGLRendererRunsBesideTheProgramsTraps) {
    EXPECT_TRUE(opens_from(
        root(), "probe", ".", true,
        {"DISPLAY=" + server.name(), "SDL_RENDER_DRIVER=opengl", "ASAN_OPTIONS=detect_leaks=0"}));
}

}  // namespace

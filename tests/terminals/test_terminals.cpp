// The whole program in real terminal emulators on a virtual X server, and
// over a real ssh link: the set-ups whose themes, character sets and
// multiplexers the program must get right. Each terminal is typed into as a
// user types (xdotool) and read back from the screen.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/displays/cell_encoder.h"
#include "support/pictures.h"
#include "support/program_environment.h"
#include "support/pty_session.h"
#include "support/x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bounds a hang only: an emulator on a loaded machine may be slow.
constexpr int WAIT_MS = 30000;

bool wait_until(const std::function<bool()>& done, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

bool installed(const std::string& program) {
    return std::system(("command -v '" + program + "' >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_PROGRAM(program)                                           \
    ASSERT_TRUE(installed(program)) << program                             \
                                    << " is not installed; tools/deps.sh " \
                                       "test installs what the tests need"

// A program run with the program environment and `env` on top (DISPLAY
// among it), in a process group of its own; output goes to log (or nowhere).
ProgramRun with(const std::vector<std::string>& env, const std::string& log = "/dev/null") {
    ProgramRun how{.settings = program_environment(), .output = log, .own_group = true};
    for (const std::string& setting : env) set_in(how.settings, setting);
    return how;
}

std::string temp_dir(const std::string& name) {
    std::string base = name;
    std::replace(base.begin(), base.end(), '/', '_');
    const std::string dir =
        std::string(::testing::TempDir()) + "terminals_" + base + "_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    return dir;
}

constexpr std::uint32_t BLACK = 0x000000;
constexpr std::uint32_t WHITE = 0xFFFFFF;

bool greenish(std::uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return g >= 0x80 && r < 0x40 && b < 0x40;
}

int count(const WindowImage& image, const std::function<bool(std::uint32_t)>& is) {
    int n = 0;
    for (const std::uint32_t p : image.pixels) n += is(p);
    return n;
}

// White pixels beside a black one: lines that show on the picture's black
// whatever the terminal's own background. The window's edges, where its
// border meets the screen's black, do not count.
int white_on_black(const WindowImage& image) {
    constexpr int EDGE = 8;
    int n = 0;
    for (int y = EDGE; y + EDGE < image.height; ++y)
        for (int x = EDGE; x + EDGE < image.width; ++x)
            if (image.at(x, y) == WHITE &&
                (image.at(x - 1, y) == BLACK || image.at(x + 1, y) == BLACK ||
                 image.at(x, y - 1) == BLACK || image.at(x, y + 1) == BLACK))
                ++n;
    return n;
}

// Text on the terminal's background, which the bottom right corner shows.
bool text_shown(const WindowImage& s) {
    const std::uint32_t background = s.at(s.width - 1, s.height - 1);
    return count(s, [&](std::uint32_t p) { return p != background; }) > 500;
}

// A terminal emulator at the top left of the virtual screen running one
// shell command, which records the program's exit code in a file.
class EmulatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(screen_.started()) << "Xvfb did not start";
        dir_ = temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove(status_file());
    }
    void TearDown() override { end_program(emulator_); }

    std::string status_file() const { return dir_ + "/status"; }
    // The program run by sh, its exit code then recorded.
    std::string program_then_status(const std::string& program_env = "") const {
        return program_env + " '" CRLOCUS_BINARY "'; echo $? > '" + status_file() + "'";
    }

    // emulator: the program and its options up to the command, which goes
    // behind them as "sh -c command"; the shell stays so that the last
    // screen can be read.
    void start(std::vector<std::string> emulator, const std::string& command,
               const std::vector<std::string>& env = {}) {
        for (const std::string& a : {std::string("sh"), std::string("-c"), command + "; sleep 60"})
            emulator.push_back(a);
        std::vector<std::string> all = env;
        all.push_back("DISPLAY=" + screen_.name());
        emulator_ = spawn_program(emulator, with(all, dir_ + "/emulator.log"));
    }

    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"xdotool"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_EQ(run_program(all, with({"DISPLAY=" + screen_.name()})), 0);
    }
    // Keys go to the window under the pointer.
    void type_line(const std::string& text) {
        xdotool({"mousemove", "300", "300"});
        xdotool({"type", "--delay", "30", text});
        xdotool({"key", "Return"});
    }
    void press_key() { xdotool({"key", "space"}); }

    // The emulator's window, found by the process that owns it.
    unsigned long emulator_window() {
        const std::string command = "DISPLAY=" + screen_.name() + " xdotool search --pid " +
                                    std::to_string(emulator_) + " 2>/dev/null";
        unsigned long window = 0;
        if (FILE* out = popen(command.c_str(), "r")) {
            if (std::fscanf(out, "%lu", &window) != 1) window = 0;
            pclose(out);
        }
        return window;
    }

    WindowImage shot(int width, int height) { return screen_.capture_screen(width, height); }
    bool wait_for_shot(int width, int height, const std::function<bool(const WindowImage&)>& done,
                       int ms = WAIT_MS) {
        return wait_until([&] { return done(last_ = shot(width, height)); }, ms);
    }
    // Once a run has ended: its exit code and a line end.
    std::string status() {
        wait_until([&] { return !read_file(status_file()).empty(); }, WAIT_MS);
        return read_file(status_file());
    }

    VirtualXServer screen_;
    std::string dir_;
    pid_t emulator_ = -1;
    WindowImage last_;
};

// ---- light themes ----

struct Theme {
    const char* what;
    std::vector<std::string> options;
};
void PrintTo(const Theme& t, std::ostream* os) {
    *os << t.what;
}

class LightTheme : public EmulatorTest, public ::testing::WithParamInterface<Theme> {};

// The text picture on a light background: the axes show white on the
// picture's black, the points green.
TEST_P(LightTheme, TheTextPictureShowsItsAxes) {
    REQUIRE_PROGRAM("xterm");
    std::vector<std::string> xterm = {"xterm", "-geometry", "100x40+0+0", "-fn", "fixed"};
    xterm.insert(xterm.end(), GetParam().options.begin(), GetParam().options.end());
    xterm.push_back("-e");
    // Without a display server and without sixel the picture is text.
    start(xterm, program_then_status("DISPLAY="));
    ASSERT_TRUE(wait_for_shot(600, 520, text_shown)) << "no prompt";
    type_line("0 500");
    // The horizontal axis crosses the 100 columns of 6 pixels, the vertical
    // one most of the 38 rows of 13.
    const bool shown = wait_for_shot(600, 520, [](const WindowImage& s) {
        return count(s, greenish) > 300 && white_on_black(s) > 600;
    });
    EXPECT_TRUE(shown) << "green " << count(last_, greenish) << ", white on black "
                       << white_on_black(last_);
    std::printf("green pixels %d, white beside black %d\n", count(last_, greenish),
                white_on_black(last_));
    press_key();
    EXPECT_EQ(status(), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Xterm, LightTheme,
                         ::testing::Values(Theme{"BlackOnWhite", {}},
                                           Theme{"Cream", {"-bg", "#f4f0e0", "-fg", "#202020"}}),
                         [](const ::testing::TestParamInfo<Theme>& info) {
                             return std::string(info.param.what);
                         });

// mlterm speaks sixel on a white background: the picture's black is drawn,
// not left to the background.
TEST_F(EmulatorTest, MltermDrawsTheSixelPictureOnBlack) {
    REQUIRE_PROGRAM("mlterm");
    // No scrollbar, so that the picture starts at the window's left edge.
    start({"mlterm", "--geometry", "120x45+0+0", "--sb=false", "-e"}, program_then_status());
    ASSERT_TRUE(wait_for_shot(800, 700, text_shown)) << "no prompt";
    type_line("0 500");
    int points = 0;
    const auto fb = locus_picture();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) points += fb->at(x, y) == 2;
    // Every pixel of the 640x480 picture but the axes and the points black.
    const bool shown = wait_for_shot(800, 700, [&](const WindowImage& s) {
        return count(s, greenish) >= points &&
               count(s, [](std::uint32_t p) { return p == BLACK; }) > 640 * 480 - 2000;
    });
    EXPECT_TRUE(shown) << "green " << count(last_, greenish) << " of " << points << ", black "
                       << count(last_, [](std::uint32_t p) { return p == BLACK; });
    EXPECT_GT(white_on_black(last_), 1000);
    std::printf("green pixels %d, black %d, white beside black %d\n", count(last_, greenish),
                count(last_, [](std::uint32_t p) { return p == BLACK; }), white_on_black(last_));
    press_key();
    EXPECT_EQ(status(), "0\n");
}

// ---- GNU screen ----

// screen would take the kitty graphics query for its hardstatus, and so for
// the title of the terminal it runs in.
TEST_F(EmulatorTest, InsideGnuScreenNoQueryBecomesTheTitle) {
    REQUIRE_PROGRAM("xterm");
    REQUIRE_PROGRAM("screen");
    // screen's default settings, a socket directory of the test's own.
    const std::string sockets = dir_ + "/screens";
    std::filesystem::create_directories(sockets);
    std::filesystem::permissions(sockets, std::filesystem::perms::owner_all);
    start(
        {"xterm", "-geometry", "100x40+0+0", "-fn", "fixed", "-e"},
        "exec screen -c /etc/screenrc sh -c \"" + program_then_status("DISPLAY=") + "; sleep 60\"",
        {"SCREENDIR=" + sockets});
    ASSERT_TRUE(wait_for_shot(600, 520, text_shown)) << "no prompt";
    const unsigned long window = emulator_window();
    ASSERT_NE(window, 0UL);
    type_line("0 500");
    EXPECT_TRUE(wait_for_shot(600, 520, [](const WindowImage& s) {
        return count(s, greenish) > 300;
    })) << "no picture";
    press_key();
    EXPECT_EQ(status(), "0\n");
    const std::string title = screen_.title(window);
    EXPECT_EQ(title.find("a=q"), std::string::npos) << title;
    EXPECT_EQ(title.find("Gi="), std::string::npos) << title;
    // screen runs apart from the terminal, which ending does not end it.
    run_program({"screen", "-X", "quit"}, with({"SCREENDIR=" + sockets}));
}

// ---- an 8-bit character set ----

// xterm in a Latin-1 locale sends é as the one byte E9, which the program
// takes as a character: joined to a number it makes the number malformed.
// The locale need not be installed: the program takes the set the name
// gives, and xterm is told it below.
TEST_F(EmulatorTest, ALatin1XtermTypesACharacterThatEndsTheRunWithError106) {
    REQUIRE_PROGRAM("xterm");
    // é has a key of its own before xterm reads the keyboard's mapping.
    ASSERT_TRUE(screen_.add_key("eacute"));
    // +u8: the 8-bit mode xterm takes in such a locale, whether the locale
    // is installed or not.
    start({"xterm", "+u8", "-geometry", "100x40+0+0", "-fn", "fixed", "-e"},
          program_then_status("DISPLAY="), {"LANG=en_US.ISO-8859-1"});
    ASSERT_TRUE(wait_for_shot(600, 520, text_shown)) << "no prompt";
    type_line("1\u00e90 1000");
    EXPECT_EQ(status(), "106\n");
}

// ---- the Linux console ----

// The characters a console font shows: the code points of its Unicode table.
std::set<std::uint32_t> font_characters(const std::string& font, const std::string& dir) {
    std::set<std::uint32_t> characters;
    const std::string plain = dir + "/font.psf";
    if (std::system(("zcat '" + font + "' > '" + plain + "'").c_str()) != 0) return characters;
    FILE* table = popen(("psfgettable '" + plain + "'").c_str(), "r");
    if (!table) return characters;
    char line[512];
    while (std::fgets(line, sizeof line, table)) {
        for (const char* u = std::strstr(line, "U+"); u; u = std::strstr(u + 2, "U+"))
            characters.insert(std::uint32_t(std::strtoul(u + 2, nullptr, 16)));
    }
    pclose(table);
    return characters;
}

// No console font has braille; the picture keeps to what the usual one,
// Lat15-Fixed16, shows.
TEST(LinuxConsole, ThePictureUsesOnlyWhatTheConsoleFontShows) {
    REQUIRE_PROGRAM("psfgettable");
    const std::string font = "/usr/share/consolefonts/Lat15-Fixed16.psf.gz";
    ASSERT_TRUE(std::filesystem::exists(font))
        << font << " is missing; tools/deps.sh test installs console-setup-linux";
    const std::set<std::uint32_t> shown_by_font = font_characters(font, temp_dir("font"));
    ASSERT_GT(shown_by_font.size(), 200U);

    PtyOptions options;
    options.rows = 40;
    options.cols = 100;
    options.set("TERM=linux");
    PtySession s(CRLOCUS_BINARY, {}, options);
    ASSERT_TRUE(s.wait_for_text("chcete", WAIT_MS));
    s.type("0 500\r");
    const auto green_cells = [&] {
        int n = 0;
        for (int row = 0; row < options.rows; ++row)
            for (int col = 0; col < options.cols; ++col) {
                const VTermColor fg = s.cell_fg(row, col);
                n += s.cell_char(row, col) > ' ' && VTERM_COLOR_IS_INDEXED(&fg) &&
                     fg.indexed.idx == 2;
            }
        return n;
    };
    ASSERT_TRUE(s.wait_for([&] { return green_cells() > 20; }, WAIT_MS)) << s.screen_text();
    s.settle(200, WAIT_MS);
    int missing = 0;
    for (int row = 0; row < options.rows; ++row)
        for (int col = 0; col < options.cols; ++col) {
            const std::uint32_t c = s.cell_char(row, col);
            if (c != 0 && !shown_by_font.count(c) && ++missing <= 5)
                ADD_FAILURE() << "U+" << std::hex << c << " at row " << std::dec << row
                              << ", column " << col << " is not in the font";
        }
    EXPECT_EQ(missing, 0);
    // The console reports no mouse: nothing asks it to.
    EXPECT_EQ(s.output().find("\x1b[?1003h"), std::string::npos);
    s.type("q");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 0);
}

// ---- tmux ----

// Inside tmux the pane's mouse reports come from tmux: asked for in the
// pane, tmux asks the outer terminal, and hands its reports on in the
// pane's cells, in the form the pane asked for. The outer terminal here is
// the test's, which answers tmux's asking what it is and reports a move as a
// terminal does.
TEST(Tmux, HandsTheMouseReportsOnToThePicturesReadout) {
    REQUIRE_PROGRAM("tmux");
    const std::string socket = "crlocus_test_" + std::to_string(getpid());
    PtyOptions options;
    options.rows = 24;
    options.cols = 80;
    options.set("TERM=xterm-256color").set("LANG=C.UTF-8").set("CRLOCUS_DISPLAY=text");
    options.set("TMUX=").set("TMUX_PANE=");
    PtySession s("/usr/bin/tmux", {"-L", socket, "-f", "/dev/null", "new-session", CRLOCUS_BINARY},
                 options);
    ASSERT_TRUE(s.wait_for_text("chcete", WAIT_MS)) << s.screen_text();
    s.type("0 500\r");
    // tmux asks for the outer terminal's reports once the pane does.
    ASSERT_TRUE(
        s.wait_for([&] { return s.output().find("\x1b[?1006h") != std::string::npos; }, WAIT_MS))
        << s.screen_text();
    // The cell that shows the top of the arc, sample 159 at (200, 279), in
    // the pane: the terminal less tmux's status line.
    const CellLayout layout = lay_out_cells(80, 23);
    const int column = layout.left + 200 * layout.dot_width / 640 / 2;
    const int row = layout.top + 279 * layout.dot_height / 480 / 4;
    s.type("\x1b[<35;" + std::to_string(column + 1) + ";" + std::to_string(row + 1) + "M");
    std::string readout;
    EXPECT_TRUE(s.wait_for(
        [&] {
            readout = s.row_text(layout.top + layout.rows);
            return readout.find("k = ") != std::string::npos;
        },
        WAIT_MS))
        << s.screen_text();
    EXPECT_NE(readout.find(" Hz  H = "), std::string::npos) << s.screen_text();
    s.type("q");
    EXPECT_TRUE(s.wait_for_text("[exited]", WAIT_MS)) << s.screen_text();
    // The pane's program turned its reports off, and tmux the outer ones.
    const std::string& out = s.output();
    EXPECT_NE(out.find("\x1b[?1006l", out.rfind("\x1b[?1006h")), std::string::npos);
    run_program({"tmux", "-L", socket, "kill-server"}, with({}));
}

// tmux with focus-events on, as the README advises, and its passthrough: the
// picture asks for focus reports, and tmux sends the pane one the moment
// that reaches it. Run after run in one pane, with the range typed after the
// prompt and typed ahead of it, each run shows the picture, waits for the
// key and hands back that key alone: the shell in the pane reads it, up to
// the Enter typed once the run ended.
TEST(Tmux, WithFocusEventsEveryRunWaitsForItsKeyAndHandsBackThatKeyAlone) {
    REQUIRE_PROGRAM("tmux");
    constexpr int RUNS = 10;
    const std::string dir = temp_dir("tmux_focus");
    const std::string results = dir + "/results";
    std::filesystem::remove(results);
    std::ofstream(dir + "/tmux.conf")
        << "set -g focus-events on\nset -g allow-passthrough on\nset -g status off\n";
    const std::string script =
        "i=0; while [ $i -lt " + std::to_string(2 * RUNS) +
        " ]; do i=$((i+1)); echo \"run $i\"; CRLOCUS_DISPLAY=sixel '" + CRLOCUS_BINARY +
        "'; code=$?; echo \"ended $i\"; IFS= read -r line; printf 'run %d code %d <%s>\\n' "
        "$i $code \"$line\" | cat -v >> '" +
        results + "'; done; sleep 600";
    const std::string socket = "crlocus_focus_" + std::to_string(getpid());
    struct Server {
        std::string socket;
        ~Server() { run_program({"tmux", "-L", socket, "kill-server"}, with({})); }
    } server{socket};
    PtyOptions options;
    options.set("TERM=xterm-256color").set("LANG=C.UTF-8").set("TMUX=").set("TMUX_PANE=");
    PtySession s("/usr/bin/tmux",
                 {"-L", socket, "-f", dir + "/tmux.conf", "new-session", "sh", "-c", script},
                 options);
    // tmux hands each sixel picture on to the terminal it runs in.
    const auto pictures = [&] {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = s.output().find("\x1bPq", at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    int answers = 0;  // written to the terminal before the run's questions
    for (int run = 1; run <= 2 * RUNS; ++run) {
        const bool typed_ahead = run > RUNS;
        SCOPED_TRACE("run " + std::to_string(run) + (typed_ahead ? ", range typed ahead" : ""));
        // Typed ahead: as soon as the terminal has the run's questions.
        if (typed_ahead) {
            ASSERT_TRUE(s.wait_for([&] { return s.answers_written() > answers; }, WAIT_MS))
                << s.screen_text();
        } else {
            ASSERT_TRUE(s.wait_for_text("chcete", WAIT_MS)) << s.screen_text();
        }
        const std::size_t before = pictures();
        s.type("0 500\r");
        ASSERT_TRUE(s.wait_for([&] { return pictures() > before; }, WAIT_MS)) << s.screen_text();
        s.type("q");
        ASSERT_TRUE(s.wait_for_text("ended " + std::to_string(run), WAIT_MS)) << s.screen_text();
        // The next run starts once the line is read.
        answers = s.answers_written();
        s.type("\r");
        const std::string line = "run " + std::to_string(run) + " code ";
        ASSERT_TRUE(
            s.wait_for([&] { return read_file(results).find(line) != std::string::npos; }, WAIT_MS))
            << s.screen_text();
    }
    std::string expected;
    for (int run = 1; run <= 2 * RUNS; ++run)
        expected += "run " + std::to_string(run) + " code 0 <q>\n";
    EXPECT_EQ(read_file(results), expected);
}

// ---- ssh with a forwarded display ----

// A free TCP port on the loopback.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// An ssh server on the loopback that lets root in by a key of the test's
// own and forwards X. Its X authority goes to a file in dir.
class SshServer {
  public:
    explicit SshServer(const std::string& dir) : dir_(dir) {
        for (const char* key : {"hostkey", "userkey"})
            if (run_program({"ssh-keygen", "-q", "-N", "", "-t", "ed25519", "-f", dir + "/" + key},
                            with({})) != 0)
                return;
        std::filesystem::copy_file(dir + "/userkey.pub", dir + "/authorized_keys");
        std::filesystem::create_directories("/run/sshd");
        port_ = free_port();
        pid_ = spawn_program(
            {"/usr/sbin/sshd", "-D", "-e", "-f", "/dev/null", "-o", "Port=" + std::to_string(port_),
             "-o", "ListenAddress=127.0.0.1", "-o", "HostKey=" + dir + "/hostkey", "-o",
             "AuthorizedKeysFile=" + dir + "/authorized_keys", "-o", "PermitRootLogin=yes", "-o",
             "PasswordAuthentication=no", "-o", "UsePAM=no", "-o", "StrictModes=no", "-o",
             "X11Forwarding=yes", "-o", "X11UseLocalhost=yes", "-o", "PidFile=none", "-o",
             // No session bus: where dbus-x11 is installed, a bus
             // started for the window would hold the forwarded
             // display, and ssh would wait for it to let go.
             "SetEnv=XAUTHORITY=" + dir + "/xauthority " + NO_SESSION_BUS},
            with({}, dir + "/sshd.log"));
        // Ready once it takes connections.
        up_ = wait_until(
            [&] {
                const int fd = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(std::uint16_t(port_));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                const bool ok =
                    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                close(fd);
                return ok;
            },
            WAIT_MS);
    }
    ~SshServer() { end_program(pid_); }
    bool up() const { return up_; }

    // ssh -X into it with a terminal, running command there.
    std::vector<std::string> client(const std::string& command) const {
        return {"/usr/bin/ssh",
                "-X",
                "-t",
                "-p",
                std::to_string(port_),
                "-i",
                dir_ + "/userkey",
                "-o",
                "StrictHostKeyChecking=no",
                "-o",
                "UserKnownHostsFile=/dev/null",
                "-o",
                "LogLevel=ERROR",
                "root@127.0.0.1",
                command};
    }

  private:
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool up_ = false;
};

// Over ssh -X the window is tried on the forwarded display, where shared
// memory cannot be had. Whatever the window makes of it, the run ends as
// usual and leaves the terminal as it found it.
TEST(SshForwardedDisplay, ThePictureShowsAndTheTerminalIsRestored) {
    for (const char* program : {"/usr/bin/ssh", "/usr/sbin/sshd", "ssh-keygen", "xauth"})
        REQUIRE_PROGRAM(program);
    VirtualXServer screen;
    ASSERT_TRUE(screen.started()) << "Xvfb did not start";
    const std::string dir = temp_dir("ssh");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    SshServer server(dir);
    ASSERT_TRUE(server.up()) << read_file(dir + "/sshd.log");

    // The far side reports the exit code and the terminal's settings after
    // the run: each of these modes on (+) or off (-).
    const std::vector<std::string> ssh =
        server.client("'" CRLOCUS_BINARY
                      "'; echo exit=$?; printf 'settings:'; "
                      "for mode in icanon echo icrnl opost isig; do "
                      "stty -a | grep -q -E \"(^| )$mode( |;|\\$)\" && printf ' %s+' $mode || "
                      "printf ' %s-' $mode; "
                      "done; echo");
    PtyOptions options;
    options.set("DISPLAY=" + screen.name());
    PtySession s(ssh[0], std::vector<std::string>(ssh.begin() + 1, ssh.end()), options);
    ASSERT_TRUE(s.wait_for_text("chcete", WAIT_MS))
        << s.screen_text() << read_file(dir + "/sshd.log");
    s.type("0 500\r");
    // The window on the forwarded display, or the text picture after it.
    // The terminal is read meanwhile, as a terminal would.
    unsigned long window = 0;
    s.wait_for([&] { return (window = screen.find_window("crlocus", 0)) != 0; }, WAIT_MS);
    if (window == 0) {
        ADD_FAILURE() << "no window on the forwarded display:\n" << s.screen_text();
    } else {
        s.settle(300, WAIT_MS);
    }
    s.type("q");
    ASSERT_TRUE(s.wait_for_text("settings:", WAIT_MS)) << s.screen_text();
    s.settle(200, WAIT_MS);
    const std::string screen_text = s.screen_text();
    EXPECT_NE(screen_text.find("exit=0"), std::string::npos) << screen_text;
    EXPECT_NE(screen_text.find("settings: icanon+ echo+ icrnl+ opost+ isig+"), std::string::npos)
        << screen_text;
    EXPECT_EQ(s.wait_exit(WAIT_MS), 0);
}

}  // namespace

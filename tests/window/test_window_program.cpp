// The whole program with the dialogue on a pseudo-terminal and the picture in
// a window on a virtual X server.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <thread>

#include "support/files.h"
#include "support/pictures.h"
#include "support/processes.h"
#include "support/program_screen.h"
#include "support/pty_session.h"
#include "support/x_server.h"

namespace {

constexpr char PROMPT[] = "V jakem rozmezi frekvence chcete charakteristiku vykreslit :";
// Bounds a hang only: a run on a loaded machine may be slow.
constexpr int WAIT_MS = 30000;

// The picture as the window shows it, in the program's palette.
WindowImage in_window_colours(const Framebuffer& fb) {
    WindowImage image;
    image.width = fb.width;
    image.height = fb.height;
    for (int y = 0; y < fb.height; ++y) {
        for (int x = 0; x < fb.width; ++x) {
            const Rgb& c = DEFAULT_PALETTE[fb.at(x, y)];
            image.pixels.push_back(std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
        }
    }
    return image;
}

// The picture of the range 0 to 500 Hz in the window's colours.
WindowImage expected_picture() {
    return in_window_colours(*locus_picture());
}

// The window's helper among the program's children, 0 when there is none.
pid_t helper_of(pid_t pid) {
    return child_named(pid, "crlocus-window");
}

// What a pseudo-terminal starts with, as the sessions' terminals do: the
// settings a run must leave behind.
termios fresh_terminal_settings() {
    int master, slave;
    termios t{};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &t);
        close(master);
        close(slave);
    }
    return t;
}

// As stty -g compares them.
bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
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
    // The server takes a window away a moment after its helper ended: the
    // next test must not find this one under the same title.
    void TearDown() override {
        session.reset();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (window != 0 && server.started() && server.exists(window) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The program started on a terminal that shows no pixels, asked for the
    // range 0 to 500 (or another); the run stands at Enter.
    void start(const std::vector<std::string>& overrides, const std::string& range = "0 500") {
        PtyOptions options;
        options.set("TERM=xterm").set("DISPLAY=" + server.name());
        for (const std::string& setting : overrides) options.set(setting);
        session = std::make_unique<PtySession>(CRLOCUS_BINARY, std::vector<std::string>{}, options);
        ASSERT_TRUE(session->wait_for_text(PROMPT, WAIT_MS)) << session->screen_text();
        session->type(range);
        ASSERT_TRUE(session->wait_for_text(range, WAIT_MS));
    }

    // Enter, then the window with the whole picture in it.
    void enter_and_see_the_window() { enter_and_see_the_window_on(server); }
    void enter_and_see_the_window_on(VirtualXServer& x) {
        auto entered = std::chrono::steady_clock::now();
        session->type("\r");
        // Titled with the range typed.
        // The terminal is read meanwhile, as a terminal would.
        ASSERT_TRUE(session->wait_for(
            [&] { return (window = x.find_window("crlocus 0..500 Hz", 0)) != 0; }, WAIT_MS))
            << session->screen_text();
        WindowImage expected = expected_picture();
        WindowImage shown;
        auto deadline = entered + std::chrono::milliseconds(WAIT_MS);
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

    // Enter, then the picture in the terminal, no helper left running; a key
    // ends the run.
    void enter_and_see_the_picture_in_the_terminal() {
        session->type("\r");
        ASSERT_TRUE(session->wait_for([&] { return shows_braille(*session); }, WAIT_MS))
            << session->screen_text();
        EXPECT_EQ(helper_of(session->pid()), 0);
        session->type("q");
        EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
    }

    static inline std::unique_ptr<VirtualXServer> server_;
    VirtualXServer& server = *server_;
    std::unique_ptr<PtySession> session;
    unsigned long window = 0;
    std::chrono::steady_clock::duration enter_to_picture{};
};

TEST_F(WindowProgramTest, TheLocusIsDrawnInAWindowAndAKeyThereEndsTheRun) {
    start({});
    // The terminal answers, so the window may be getting ready: not shown.
    EXPECT_EQ(server.find_window("crlocus", 0), 0u) << "a window before Enter";
    enter_and_see_the_window();
    // SDL lives in the helper alone.
    EXPECT_FALSE(maps_library(session->pid(), "libSDL2"));
    pid_t helper = helper_of(session->pid());
    ASSERT_NE(helper, 0);
    EXPECT_TRUE(maps_library(helper, "libSDL2"));
    // The dialogue stays in the terminal meanwhile.
    EXPECT_NE(session->screen_text().find(PROMPT), std::string::npos);

    server.press_key(window, "x");
    EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
    EXPECT_TRUE(screen_blank(*session)) << session->screen_text();
    // Left for the shell, as a key on the terminal is.
    EXPECT_EQ(session->read_pending_input(), "x");
}

// The key pressed in the window reaches the shell as the terminal would
// have sent it: with its modifiers, as a sequence for a cursor key, in the
// terminal's character set. A modifier alone is no key.
struct WindowKeyCase {
    const char* what;
    const char* keys;  // xdotool's names, pressed one after the other
    const char* lang;
    const char* typed;
};

void PrintTo(const WindowKeyCase& c, std::ostream* os) {
    *os << c.what;
}

class WindowKeys : public WindowProgramTest, public testing::WithParamInterface<WindowKeyCase> {};

// Each on a server of its own: xdotool's changes to the key map outlive it.
TEST_P(WindowKeys, TheKeyIsLeftForTheShell) {
    const WindowKeyCase& c = GetParam();
    VirtualXServer own;
    ASSERT_TRUE(own.started());
    // é takes the key of q before the helper reads the keyboard's mapping.
    ASSERT_TRUE(own.add_key("eacute", "q"));
    start({std::string("LANG=") + c.lang, "DISPLAY=" + own.name()});
    enter_and_see_the_window_on(own);
    std::istringstream keys(c.keys);
    for (std::string key; keys >> key;) own.press_key(window, key);
    EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
    EXPECT_EQ(session->read_pending_input(), c.typed);
}

const WindowKeyCase WINDOW_KEY_CASES[] = {
    {"shifted letter", "shift+a", "C.UTF-8", "A"},
    {"control key", "Shift_L ctrl+c", "C.UTF-8", "\x03"},
    {"cursor key", "Up", "C.UTF-8", "\x1b[A"},
    {"Return", "Return", "C.UTF-8", "\r"},
    {"Latin-1 letter", "eacute", "C.UTF-8", "\xc3\xa9"},
    {"Latin-1 letter in an 8-bit set", "eacute", "C", "\xe9"},
};

INSTANTIATE_TEST_SUITE_P(Table, WindowKeys, testing::ValuesIn(WINDOW_KEY_CASES),
                         [](const testing::TestParamInfo<WindowKeyCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

bool process_gone(pid_t pid, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (kill(pid, 0) == 0 || errno != ESRCH) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A terminal that answers, and speaks no pixel protocol: the window will be
// chosen, so its helper starts while the range is typed. Nothing shows
// before Enter; a run that ends before the picture never shows the window,
// and its helper ends with it.
TEST_F(WindowProgramTest, TheWindowGetsReadyWhileTheRangeIsTyped) {
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "a break before Enter" : "Enter");
        PtyOptions options;
        options.set("TERM=xterm").set("DISPLAY=" + server.name());
        session = std::make_unique<PtySession>(CRLOCUS_BINARY, std::vector<std::string>{}, options);
        ASSERT_TRUE(session->wait_for_text(PROMPT, WAIT_MS)) << session->screen_text();
        pid_t helper = 0;
        ASSERT_TRUE(
            session->wait_for([&] { return (helper = helper_of(session->pid())) != 0; }, WAIT_MS));
        session->type("0 500");
        ASSERT_TRUE(session->wait_for_text("0 500", WAIT_MS));
        EXPECT_EQ(server.find_window("crlocus", 0), 0u) << "a window before Enter";
        if (broken) {
            session->type("\x1c");
            EXPECT_EQ(session->wait_exit(WAIT_MS), 255);
            EXPECT_TRUE(process_gone(helper, WAIT_MS));
            EXPECT_EQ(server.find_window("crlocus", 0), 0u);
        } else {
            enter_and_see_the_window();
            EXPECT_EQ(helper_of(session->pid()), helper) << "one helper, started before Enter";
            std::cout << "Enter to the picture in a window made ready before: "
                      << std::chrono::duration<double, std::milli>(enter_to_picture).count()
                      << " ms\n";
            session->type("q");
            EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
        }
    }
}

TEST_F(WindowProgramTest, AKeyInTheTerminalEndsTheRunAndStaysForTheShell) {
    start({});
    enter_and_see_the_window();
    session->type("q");
    EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
    EXPECT_TRUE(screen_blank(*session)) << session->screen_text();
    EXPECT_EQ(session->read_pending_input(), "q");
    EXPECT_FALSE(server.exists(window));
}

TEST_F(WindowProgramTest, ClosingTheWindowEndsTheRun) {
    start({});
    enter_and_see_the_window();
    server.request_close(window);
    EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
    EXPECT_TRUE(screen_blank(*session)) << session->screen_text();
}

// The processes of a session, bar the one that leads it.
std::vector<pid_t> others_in_session(pid_t leader) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t end = line.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream fields(line.substr(end + 2));
        std::string state;
        long parent = 0, group = 0, session_id = 0;
        fields >> state >> parent >> group >> session_id;
        const pid_t pid = std::stoi(name);
        if (session_id == leader && pid != leader) found.push_back(pid);
    }
    return found;
}

// Without a session bus, SDL's D-Bus would have libdbus launch one
// (dbus-launch --autolaunch, where dbus-x11 is installed), which stays in
// the helper's session after the run. The helper asks for no bus at all.
TEST_F(WindowProgramTest, TheHelperLeavesNoProcessBehind) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    start({});
    enter_and_see_the_window();
    const pid_t helper = helper_of(session->pid());
    ASSERT_NE(helper, 0);
    session->type("q");
    EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
    const std::vector<pid_t> left = others_in_session(helper);
    for (const pid_t pid : left) {
        std::ifstream command("/proc/" + std::to_string(pid) + "/cmdline");
        std::string words;
        std::getline(command, words);
        ADD_FAILURE() << "left running: " << pid << " " << words;
    }
}

// The helper can touch the terminal neither through a descriptor nor by
// opening /dev/tty, and no key on the terminal signals it.
TEST_F(WindowProgramTest, TheHelperHasNoHoldOnTheTerminal) {
    start({});
    enter_and_see_the_window();
    pid_t helper = helper_of(session->pid());
    ASSERT_NE(helper, 0);
    // What the helper holds beside its standard streams on /dev/null, the
    // channel and the picture is its own: nothing the program holds open.
    auto open_files = [](pid_t pid) {
        std::map<int, std::pair<dev_t, ino_t>> files;
        std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            struct stat st {};
            if (stat(entry.path().c_str(), &st) == 0) {
                files[std::stoi(entry.path().filename().string())] = {st.st_dev, st.st_ino};
            }
        }
        return files;
    };
    auto helper_files = open_files(helper);
    auto program_files = open_files(session->pid());
    struct stat null {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    for (int fd = 0; fd <= 2; ++fd) {
        EXPECT_EQ(helper_files[fd], std::make_pair(null.st_dev, null.st_ino)) << fd;
    }
    ASSERT_TRUE(helper_files.count(3) && helper_files.count(4));
    for (const auto& [fd, file] : helper_files) {
        if (fd <= 2 || fd == 4) continue;  // /dev/null, and the picture shared on purpose
        for (const auto& [program_fd, program_file] : program_files) {
            EXPECT_NE(file, program_file)
                << "the helper's " << fd << " is the program's " << program_fd;
        }
    }
    // No controlling terminal: field 7 of stat, after the name in brackets.
    std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string state;
    long parent = 0, group = 0, session_id = 0, tty = -1;
    fields >> state >> parent >> group >> session_id >> tty;
    EXPECT_EQ(tty, 0);
    EXPECT_EQ(session_id, helper);
    session->type("q");
    EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
}

// However the window goes (Xlib ends the helper on a lost connection), the
// run ends as when the window is closed, the terminal as it was.
TEST_F(WindowProgramTest, LosingTheWindowEndsTheRunAsClosingItDoes) {
    enum Loss { SERVER_STOPS, LINK_BREAKS, HELPER_KILLED };
    for (Loss loss : {SERVER_STOPS, LINK_BREAKS, HELPER_KILLED}) {
        SCOPED_TRACE(loss);
        VirtualXServer own;
        ASSERT_TRUE(own.started());
        ForwardedDisplay forwarded(own);
        ASSERT_NE(forwarded.name(), "");
        start({"DISPLAY=" + (loss == LINK_BREAKS ? forwarded.name() : own.name())});
        enter_and_see_the_window_on(own);
        switch (loss) {
            case SERVER_STOPS:
                own.stop();
                break;
            case LINK_BREAKS:
                forwarded.cut();
                break;
            case HELPER_KILLED:
                kill(helper_of(session->pid()), SIGKILL);
                break;
        }
        EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
        EXPECT_TRUE(screen_blank(*session)) << session->screen_text();
        EXPECT_TRUE(same_settings(session->terminal_settings(), fresh_terminal_settings()));
    }
}

// Over ssh -X the server offers shared memory and refuses its every use, an
// error that Xlib answers by ending the process.
TEST_F(WindowProgramTest, AForwardedDisplayWithoutSharedMemoryShowsTheWindow) {
    ForwardedDisplay forwarded(server);
    ASSERT_NE(forwarded.name(), "");
    start({"DISPLAY=" + forwarded.name()});
    enter_and_see_the_window();
    server.request_close(window);
    EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
    EXPECT_TRUE(screen_blank(*session)) << session->screen_text();
    EXPECT_TRUE(same_settings(session->terminal_settings(), fresh_terminal_settings()));
}

TEST_F(WindowProgramTest, AWindowThatFailsWhileOpeningLeavesThePictureToTheTerminal) {
    ForwardedDisplay forwarded(server, 100'000);
    ASSERT_NE(forwarded.name(), "");
    start({"DISPLAY=" + forwarded.name()});
    enter_and_see_the_picture_in_the_terminal();
    EXPECT_TRUE(same_settings(session->terminal_settings(), fresh_terminal_settings()));
}

TEST_F(WindowProgramTest, TheWaitSleepsOnTheTerminalAndTheWindowAlike) {
    start({});
    enter_and_see_the_window();
    long long before = cpu_time_ns(session->pid());
    session->pause(2000);
    long long used = cpu_time_ns(session->pid()) - before;
    EXPECT_LT(used, 20'000'000) << "ns of processor time in a 2 s wait";
    std::cout << "Enter to the picture in the window: "
              << std::chrono::duration<double, std::milli>(enter_to_picture).count() << " ms\n"
              << "processor time in a 2 s wait: " << used / 1000 << " us\n"
              << "peak memory (VmHWM): " << status_field(session->pid(), "VmHWM") << "\n";
    session->type("q");
    EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
}

struct TableRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// crlocus-table with these arguments, its output and errors apart.
TableRun run_table(const std::string& arguments) {
    const TempDir dir;  // of its own: other runs of the tests may be going on
    const std::string out = dir.file("out");
    const std::string err = dir.file("err");
    const std::string command =
        std::string(CRLOCUS_TABLE_BINARY) + " " + arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

// How many pixels differ, the first few of them reported.
int pixels_differing(const WindowImage& window, const RgbImage& image, const std::string& what) {
    if (image.width != window.width || image.height != window.height) {
        ADD_FAILURE() << what << " is " << image.width << "x" << image.height;
        return -1;
    }
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb c = image.at(x, y);
            const std::uint32_t rgb = std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
            if (rgb != window.at(x, y) && ++wrong <= 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << rgb
                              << ", not " << window.at(x, y);
        }
    }
    return wrong;
}

// The picture files of a range hold what the window shows for it at scale
// 1: an ordinary range, one whose negative half falls off the screen, and one
// that fails part of the way, which leaves the axes alone on the screen (the
// window goes with the failing run, so that picture comes from the model).
TEST_F(WindowProgramTest, ThePictureFilesHoldTheWindowsPixels) {
    struct Case {
        std::string range;
        bool fails;
    };
    for (const Case& c : {Case{"0 500", false}, Case{"-1000 1000", false}, Case{"0 1e38", true}}) {
        SCOPED_TRACE(c.range);
        WindowImage shown;
        if (c.fails) {
            shown = in_window_colours(*locus_picture(640, 480, false));
        } else {
            start({}, c.range);
            session->type("\r");
            ASSERT_TRUE(session->wait_for(
                [&] { return (window = server.find_window("crlocus ", 0)) != 0; }, WAIT_MS))
                << session->screen_text();
            // Once the points are in, the picture changes no more.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
            WindowImage previous;
            do {
                previous = shown;
                shown = server.capture(window);
            } while ((shown.pixels != previous.pixels ||
                      std::count(shown.pixels.begin(), shown.pixels.end(), 0x00AA00u) == 0) &&
                     std::chrono::steady_clock::now() < deadline);
            session->type("q");
            EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
        }
        const TableRun table = run_table(c.range);
        for (const char* format : {"--png", "--svg"}) {
            SCOPED_TRACE(format);
            const TableRun run = run_table(std::string(format) + " " + c.range);
            EXPECT_EQ(run.exit_code, table.exit_code);
            const RgbImage picture = format[2] == 'p' ? decode_png(run.out) : render_svg(run.out);
            EXPECT_EQ(pixels_differing(shown, picture, format), 0);
            if (c.fails) {
                // The report the table gives at the end of its lines.
                EXPECT_EQ(run.err, table.out.substr(table.out.rfind("Runtime error")));
            } else {
                EXPECT_EQ(run.err, "");
            }
        }
    }
}

struct TableEntry {
    std::string frequency;
    double re;
    double im;
};

// crlocus-table's lines of the range, by k.
std::map<int, TableEntry> table_entries(const std::string& range) {
    std::map<int, TableEntry> entries;
    std::istringstream lines(run_table(range).out);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int k;
        TableEntry e;
        fields >> k >> e.frequency >> e.re >> e.im;
        entries[k] = e;
    }
    return entries;
}

// With the pointer on a point, the title names the sample whose point is
// nearest, with its frequency as crlocus-table prints it and its response;
// away from every point the title is the picture's own. In a window scaled
// up (with a black border, as it is not a whole multiple) the pointer is
// mapped back to the picture's pixels.
TEST_F(WindowProgramTest, TheTitleNamesTheSampleUnderThePointer) {
    const std::map<int, TableEntry> table = table_entries("0 500");
    auto pixel_of = [](const TableEntry& e) {
        return std::pair{50 + int(std::nearbyint(300 * e.re)),
                         429 - int(std::nearbyint(300 * e.im))};
    };
    start({});
    enter_and_see_the_window();
    const std::string plain = "crlocus 0..500 Hz";
    ASSERT_EQ(server.title(window), plain);

    struct Move {
        int k;       // the sample whose pixel the pointer is put on; 0: far from all
        int dx, dy;  // and this far off it
    };
    struct Scale {
        int width, height, step, left, top;  // the window, and where its picture lies
    };
    std::string title = plain;
    for (const Scale& scale : {Scale{640, 480, 1, 0, 0}, Scale{1400, 1000, 2, 60, 20}}) {
        SCOPED_TRACE(scale.width);
        if (scale.step > 1) server.resize(window, scale.width, scale.height);
        for (const Move& move :
             {Move{251, 0, 0}, Move{0, 0, 0}, Move{20, 3, -2}, Move{480, 0, 4}, Move{0, 0, 0}}) {
            SCOPED_TRACE(move.k);
            const auto [x, y] = move.k ? pixel_of(table.at(move.k)) : std::pair{600, 60};
            const int px = x + move.dx;
            const int py = y + move.dy;
            const std::string command =
                "DISPLAY=" + server.name() + " xdotool mousemove --window " +
                std::to_string(window) + " " +
                std::to_string(scale.left + scale.step * px + scale.step / 2) + " " +
                std::to_string(scale.top + scale.step * py + scale.step / 2);
            ASSERT_EQ(std::system(command.c_str()), 0);
            // The title the move brings (each differs from the one before):
            // a readout while over a point, the plain one away from all.
            const std::string before = title;
            ASSERT_TRUE(session->wait_for(
                [&] {
                    title = server.title(window);
                    return title != before &&
                           (move.k ? title.rfind(plain + "   k = ", 0) == 0 : title == plain);
                },
                WAIT_MS))
                << title;
            if (!move.k) continue;
            int k = 0;
            std::sscanf(title.c_str() + plain.size(), "   k = %d", &k);
            ASSERT_TRUE(table.count(k)) << title;
            const TableEntry& named = table.at(k);
            auto distance = [&](const TableEntry& e) {
                const auto [ex, ey] = pixel_of(e);
                return (ex - px) * (ex - px) + (ey - py) * (ey - py);
            };
            EXPECT_LE(distance(named), 36);
            for (const auto& [other, e] : table)
                EXPECT_GE(distance(e), distance(named)) << other << " is nearer than " << k;
            char readout[160];
            std::snprintf(readout, sizeof readout, "   k = %d  f = %s Hz  H = %.4f %c %.4fj", k,
                          named.frequency.c_str(), named.re, named.im < 0 ? '-' : '+',
                          std::fabs(named.im));
            EXPECT_EQ(title, plain + readout);
        }
    }
    session->type("q");
    EXPECT_EQ(session->wait_exit(WAIT_MS), 0);
}

TEST_F(WindowProgramTest, WithoutADisplayServerThePictureIsInTheTerminal) {
    start({"DISPLAY="});
    enter_and_see_the_picture_in_the_terminal();
}

TEST_F(WindowProgramTest, AForcedWindowWithoutADisplayServerEndsTheRunWithExitCode1) {
    start({"DISPLAY=", "CRLOCUS_DISPLAY=window"});
    session->type("\r");
    EXPECT_EQ(session->wait_exit(WAIT_MS), 1);
    EXPECT_NE(session->screen_text().find(std::string(PROMPT) + " 0 500"), std::string::npos)
        << session->screen_text();
}

}  // namespace

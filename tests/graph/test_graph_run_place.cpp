// Where the program runs, read from the environment, and the displays that
// are tried there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display_chooser.h"
#include "platform/displays/cell_encoder.h"
#include "platform/environment.h"

namespace {

std::string names(const std::vector<DisplayKind>& kinds) {
    std::string out;
    for (const DisplayKind kind : kinds) {
        if (!out.empty()) out += ' ';
        out += display_name(kind);
    }
    return out;
}

struct Place {
    const char* forced = "";
    bool server = false;
    bool places_cursor = true;
    bool tmux = false;
    bool screen = false;
    bool passthrough = false;
    bool kitty = false;
    bool sixel = false;
    bool foreground = true;
};

RunPlace run_place(const Place& p) {
    RunPlace place;
    place.environment.forced_display = p.forced;
    place.environment.display_server = p.server;
    place.environment.places_cursor = p.places_cursor;
    place.environment.inside_tmux = p.tmux;
    place.environment.inside_screen = p.screen;
    place.terminal.tmux_passthrough = p.passthrough;
    place.terminal.kitty_graphics = p.kitty;
    place.terminal.sixel = p.sixel;
    place.foreground = p.foreground;
    return place;
}

TEST(DisplayChooser, TriesWhatWorksHereInTheOrderOfDetection) {
    struct Case {
        const char* what;
        Place place;
        const char* tried;
    } cases[] = {
        {"a plain terminal", {}, "text"},
        {"a sixel terminal", {.sixel = true}, "sixel text"},
        {"everything", {.server = true, .kitty = true, .sixel = true}, "kitty sixel window text"},
        {"a display server", {.server = true}, "window text"},
        {"a terminal that cannot place its cursor", {.places_cursor = false, .sixel = true}, ""},
        {"the same with a display server", {.server = true, .places_cursor = false}, "window"},
        {"outside the foreground", {.server = true, .sixel = true, .foreground = false}, "window"},
        {"tmux without passthrough", {.tmux = true, .kitty = true}, "text"},
        {"tmux with passthrough", {.tmux = true, .passthrough = true, .kitty = true}, "kitty text"},
        {"screen", {.screen = true, .sixel = true}, "text"},
        {"kitty forced inside screen", {.forced = "kitty", .screen = true}, ""},
        {"sixel forced on a plain terminal", {.forced = "sixel"}, "sixel"},
        {"kitty forced on a sixel terminal", {.forced = "kitty", .sixel = true}, "kitty"},
        {"kitty forced inside tmux without passthrough", {.forced = "kitty", .tmux = true}, ""},
        {"window forced without a display server", {.forced = "window"}, "window"},
        {"text forced on a dumb terminal", {.forced = "text", .places_cursor = false}, ""},
        {"text forced outside the foreground", {.forced = "text", .foreground = false}, ""},
        {"an unknown name", {.forced = "none", .server = true, .sixel = true}, ""},
        {"a name in the wrong case", {.forced = "Text"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(displays_to_try(run_place(c.place))), c.tried) << c.what;
}

TEST(DisplayChooser, TheTextDisplaysCharactersFollowTheTerminal) {
    const struct {
        const char* what;
        Environment environment;
        CellCharset charset;
    } cases[] = {
        {"UTF-8", {.charset = Charset::UTF8}, CellCharset::BRAILLE},
        {"an 8-bit set", {.charset = Charset::SINGLE_BYTE}, CellCharset::ASCII},
        {"the Linux console",
         {.places_cursor = true, .linux_console = true, .charset = Charset::UTF8},
         CellCharset::LINUX_CONSOLE},
        {"the Linux console in an 8-bit set",
         {.places_cursor = true, .linux_console = true, .charset = Charset::SINGLE_BYTE},
         CellCharset::ASCII},
    };
    for (const auto& c : cases) EXPECT_EQ(text_charset(c.environment), c.charset) << c.what;
}

TEST(Environment, ReadsWhatEachVariableSays) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> set;  // nullptr value: unset
        Environment expected;
    } cases[] = {
        {"nothing set", {}, {}},
        {"auto is the automatic choice",
         {{"CRLOCUS_DISPLAY", "auto"}, {"TERM", "xterm"}},
         {.places_cursor = true}},
        {"a forced display and a server",
         {{"CRLOCUS_DISPLAY", "sixel"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"TERM", "xterm"}},
         {.forced_display = "sixel", .display_server = true, .places_cursor = true}},
        {"empty values say nothing",
         {{"CRLOCUS_DISPLAY", ""}, {"DISPLAY", ""}, {"TERM", ""}, {"TMUX", ""}},
         {}},
        {"a dumb terminal", {{"TERM", "dumb"}, {"DISPLAY", ":0"}}, {.display_server = true}},
        {"the Linux console inside tmux",
         {{"TERM", "linux"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
         {.places_cursor = true, .linux_console = true, .inside_tmux = true}},
        {"screen",
         {{"TERM", "screen.xterm-256color"}},
         {.places_cursor = true, .inside_screen = true}},
        {"screen by its session name",
         {{"TERM", "xterm"}, {"STY", "12.pts-0.host"}},
         {.places_cursor = true, .inside_screen = true}},
        {"tmux, whose panes say screen",
         {{"TERM", "screen"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
         {.places_cursor = true, .inside_tmux = true}},
        {"the first locale set and not empty",
         {{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}},
         {.charset = Charset::UTF8}},
        {"LC_ALL before the others", {{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, {}},
        {"an 8-bit set", {{"LANG", "en_US.ISO-8859-1"}}, {}},
        // The codeset named is the terminal's, installed here or not.
        {"a locale not installed", {{"LANG", "xx_XX.UTF-8"}}, {.charset = Charset::UTF8}},
        {"a codeset before a modifier",
         {{"LC_CTYPE", "de_DE.utf8@euro"}},
         {.charset = Charset::UTF8}},
        {"an 8-bit codeset before a modifier", {{"LANG", "de_DE.ISO-8859-15@euro"}}, {}},
        {"the POSIX locale", {{"LANG", "POSIX"}}, {}},
        // Without a codeset the C library says which; unknown, the C locale stays.
        {"no codeset, not installed", {{"LANG", "xx_XX"}}, {}},
    };
    const char* const VARIABLES[] = {
        "CRLOCUS_DISPLAY", "DISPLAY", "WAYLAND_DISPLAY", "TERM", "TMUX", "STY", "LC_ALL",
        "LC_CTYPE",        "LANG"};
    for (const Case& c : cases) {
        for (const char* name : VARIABLES) unsetenv(name);
        for (const auto& [name, value] : c.set) setenv(name, value, 1);
        const Environment env = read_environment();
        const Environment& e = c.expected;
        EXPECT_EQ(env.forced_display, e.forced_display) << c.what;
        EXPECT_EQ(env.display_server, e.display_server) << c.what;
        EXPECT_EQ(env.places_cursor, e.places_cursor) << c.what;
        EXPECT_EQ(env.linux_console, e.linux_console) << c.what;
        EXPECT_EQ(env.inside_tmux, e.inside_tmux) << c.what;
        EXPECT_EQ(env.inside_screen, e.inside_screen) << c.what;
        EXPECT_EQ(env.charset, e.charset) << c.what;
    }
}

}  // namespace

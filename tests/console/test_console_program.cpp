// The whole program on a pseudo-terminal: the dialogue as the screen shows
// it, the outcomes of typed ranges, Ctrl-Break, the terminal after the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "support/files.h"
#include "support/program_command.h"
#include "support/program_screen.h"
#include "support/pty_session.h"
#include "support/range_prompt.h"
#include "support/recorded_run.h"
#include "support/test_names.h"

extern char** environ;

namespace {

constexpr int WAIT_MS = 10000;

// The same setting, changed.
PtyOptions with_setting(PtyOptions options, const std::string& setting) {
    return options.set(setting);
}

struct Outcome {
    std::optional<int> exit_code;
    std::string report;  // standard output
    std::string screen;
};

// Types the text after the prompt; standard output goes to a file so the
// report is seen byte for byte.
Outcome run_typed(const std::string& typed, PtyOptions options = program_options()) {
    TempDir dir;
    options.stdout_path = dir.file("stdout");
    PtySession s(CRLOCUS_BINARY, {}, options);
    Outcome outcome;
    if (!prompt_shown(s, WAIT_MS)) return outcome;
    s.type(typed);
    outcome.exit_code = s.wait_exit(WAIT_MS);
    outcome.report = read_file(dir.file("stdout"));
    outcome.screen = s.screen_text();
    return outcome;
}

// "Runtime error NNN at SSSS:OOOO." and CR LF, nothing else: the number
// and the place, or nothing when the report is not exactly that.
struct Report {
    int number = -1;
    std::string place;
};

Report parse_report(const std::string& text) {
    const std::string form = "Runtime error ddd at hhhh:hhhh.\r\n";
    if (text.size() != form.size()) return {};
    for (std::size_t i = 0; i < form.size(); ++i) {
        const char c = text[i];
        const bool fits = form[i] == 'd'   ? std::isdigit(static_cast<unsigned char>(c)) != 0
                          : form[i] == 'h' ? std::isxdigit(static_cast<unsigned char>(c)) != 0 &&
                                                 !std::islower(static_cast<unsigned char>(c))
                                           : c == form[i];
        if (!fits) return {};
    }
    return {std::stoi(text.substr(14, 3)), text.substr(21, 9)};
}

// The place the report names, empty when the report is not exactly one.
std::string report_place(const Outcome& outcome, int number) {
    const Report report = parse_report(outcome.report);
    return report.number == number ? report.place : "";
}

// Typed keys for the test's name: control codes as ^X.
std::string shown(const std::string& typed) {
    std::string text;
    for (const char c : typed) {
        if (static_cast<unsigned char>(c) < 32) {
            text += '^';
            text += static_cast<char>(c + 64);
        } else {
            text += c;
        }
    }
    return text;
}

// ---- the dialogue on the screen ----

TEST(ConsoleDialogue, PromptAtTopLeftOfAClearedScreen) {
    PtySession s("/bin/sh",
                 {"-c", "printf 'old text\\nmore\\n\\033[31mred'; exec " +
                            program_shell_command(CRLOCUS_BINARY)},
                 program_options());
    ASSERT_TRUE(prompt_shown(s, WAIT_MS)) << s.screen_text();
    s.settle(100, WAIT_MS);
    EXPECT_EQ(s.row_text(0), PROMPT_SHOWN);
    for (int row = 1; row < 25; ++row) EXPECT_EQ(s.row_text(row), "") << row;
    EXPECT_EQ(s.cursor().row, 0);
    EXPECT_EQ(s.cursor().col, PROMPT_LENGTH);
    // The text colour is the terminal's default, whatever was set before.
    const VTermColor colour = s.cell_fg(0, 0);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&colour));
}

TEST(ConsoleDialogue, EchoIsLatin1AsUtf8AndControlsAreNotEchoed) {
    PtySession s(CRLOCUS_BINARY, {}, program_options());
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    const std::size_t before = s.output().size();
    // é, then € (beyond Latin-1), U+0085 (a C1 control), Tab, Ctrl-C, a cursor key.
    s.type("\xc3\xa9\xe2\x82\xac\xc2\x85\t\x03\x1b[Dx");
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().col == PROMPT_LENGTH + 2; }, WAIT_MS));
    s.settle(100, WAIT_MS);
    EXPECT_EQ(s.row_text(0), PROMPT + "\u00e9x");
    EXPECT_EQ(s.output().substr(before), "\xc3\xa9x");
}

// On a terminal of an 8-bit set each byte from 0xA0 up is a character of
// that set, echoed as the same byte. The C locale is taken the same way.
TEST(ConsoleDialogue, OnAn8BitTerminalEachByteIsACharacterEchoedAsItself) {
    for (const char* lang : {"en_US.ISO-8859-1", "C"}) {
        SCOPED_TRACE(lang);
        PtySession s(CRLOCUS_BINARY, {},
                     with_setting(program_options(), std::string("LANG=") + lang));
        ASSERT_TRUE(prompt_shown(s, WAIT_MS));
        const std::size_t before = s.output().size();
        // é and ÿ, a C1 control, then UTF-8's é: two characters here.
        s.type("\xe9\xff\x85\xc3\xa9x");
        ASSERT_TRUE(s.wait_for([&] { return s.output().size() >= before + 5; }, WAIT_MS));
        s.settle(100, WAIT_MS);
        EXPECT_EQ(s.output().substr(before), "\xe9\xff\xc3\xa9x");
    }
}

TEST(ConsoleDialogue, EchoWrapsAtTheRightEdgeAndBackspaceStepsBack) {
    PtySession s(CRLOCUS_BINARY, {}, program_options());
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.type(std::string(80 - PROMPT_LENGTH, '1'));
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 1 && s.cursor().col == 0; }, WAIT_MS))
        << s.screen_text();
    EXPECT_EQ(s.cell_char(0, 79), static_cast<std::uint32_t>('1'));
    s.type("\x7f");
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 0 && s.cursor().col == 79; }, WAIT_MS));
    EXPECT_EQ(s.cell_char(0, 79), static_cast<std::uint32_t>(' '));
    s.type("23");
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 1 && s.cursor().col == 1; }, WAIT_MS));
    EXPECT_EQ(s.cell_char(0, 79), static_cast<std::uint32_t>('2'));
    EXPECT_EQ(s.row_text(1), "3");
}

TEST(ConsoleDialogue, EchoFollowsAResizedWindow) {
    PtySession s(CRLOCUS_BINARY, {}, program_options());
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    // The cursor behind the prompt is now beyond the right edge: the next
    // character goes in the last column and the cursor on to the next line.
    s.resize(25, 40);
    s.type("1");
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 1 && s.cursor().col == 0; }, WAIT_MS))
        << s.screen_text();
    EXPECT_EQ(s.cell_char(0, 39), static_cast<std::uint32_t>('1'));
    s.type("\b");
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 0 && s.cursor().col == 39; }, WAIT_MS));
    EXPECT_EQ(s.cell_char(0, 39), static_cast<std::uint32_t>(' '));
}

TEST(ConsoleDialogue, EchoScrollsBelowTheBottomLine) {
    PtyOptions options = program_options();
    options.rows = 4;
    options.cols = 20;
    options.stdout_path = "/dev/null";  // the report would scroll the screen
    PtySession s(CRLOCUS_BINARY, {}, options);
    // 61 characters: three full rows and the blank at the start of the fourth.
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 3 && s.cursor().col == 1; }, WAIT_MS))
        << s.screen_text();
    s.type(std::string(19, 'a'));
    ASSERT_TRUE(s.wait_for([&] { return s.scrollback().size() == 1; }, WAIT_MS)) << s.screen_text();
    EXPECT_EQ(s.scrollback()[0], PROMPT.substr(0, 20));
    EXPECT_EQ(s.row_text(2), " " + std::string(19, 'a'));
    EXPECT_EQ(s.row_text(3), "");
    EXPECT_EQ(s.cursor().row, 3);
    EXPECT_EQ(s.cursor().col, 0);
    // Backspace goes back over the wrapped line end, above the scroll.
    s.type("\b");
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 2 && s.cursor().col == 19; }, WAIT_MS));
    EXPECT_EQ(s.row_text(2), " " + std::string(18, 'a'));
    // Enter on the bottom line scrolls too.
    s.type("b\r");
    ASSERT_TRUE(s.wait_for([&] { return s.scrollback().size() == 2; }, WAIT_MS));
    EXPECT_EQ(s.row_text(1), " " + std::string(18, 'a') + "b");
    EXPECT_EQ(s.cursor().row, 3);
    EXPECT_EQ(s.cursor().col, 0);
}

TEST(ConsoleDialogue, The127thCharacterIsRefused) {
    PtySession s(CRLOCUS_BINARY, {}, program_options());
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.type(std::string(130, 'x'));
    // 61 + 126 characters end at row 2, column 27.
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 2 && s.cursor().col == 27; }, WAIT_MS));
    s.settle(200, WAIT_MS);
    EXPECT_EQ(s.cursor().col, 27);
    const std::string rows = s.row_text(0) + s.row_text(1) + s.row_text(2);
    EXPECT_EQ(rows, PROMPT + std::string(126, 'x'));
    s.type("\by");
    ASSERT_TRUE(s.wait_for([&] { return s.cell_char(2, 26) == 'y'; }, WAIT_MS));
    EXPECT_EQ(s.cursor().col, 27);
}

TEST(ConsoleDialogue, KeysTypedBeforeThePromptAreEchoedBehindIt) {
    // Typed while the start-up asks the terminal what it can show: a silent
    // terminal keeps it asking.
    PtySession s(CRLOCUS_BINARY, {}, program_options().silent());
    ASSERT_TRUE(
        s.wait_for([&] { return s.output().find("\x1b[c") != std::string::npos; }, WAIT_MS));
    s.type("10 1000\r");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 1);
    EXPECT_EQ(s.row_text(0), PROMPT + "10 1000");
    EXPECT_EQ(s.row_text(1), "");
}

TEST(ConsoleDialogue, KeysTypedDuringTheProbePastTheRangeStayForTheShell) {
    PtySession s(CRLOCUS_BINARY, {}, program_options("text").silent());
    ASSERT_TRUE(
        s.wait_for([&] { return s.output().find("\x1b[c") != std::string::npos; }, WAIT_MS));
    s.type("10 1000\rq");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 0);
    EXPECT_EQ(s.read_pending_input(), "q");
}

// More than the terminal's input queue holds, typed before the program
// starts: the program asks the terminal nothing, reads the range and the
// key that ends the picture, and leaves every byte after the range's Enter
// where it was, in order.
TEST(ConsoleDialogue, KeysTypedBeforeTheStartPastTheRangeAllStayForTheShell) {
    std::string after;
    for (int i = 0; after.size() < 5000; ++i) {
        const char c = static_cast<char>(1 + (i * 37) % 126);
        if (c != '\x1c') after += c;  // the quit key
    }
    TempDir dir;
    // The program starts once the terminal has taken all it takes of the
    // keys; what it did not take follows while the program runs.
    const std::string script = "stty raw -echo; echo typed-ahead; until [ -e " + dir.file("go") +
                               " ]; do sleep 0.01; done; " + program_shell_command(CRLOCUS_BINARY) +
                               "; echo $? > " + dir.file("code") + "; head -c " +
                               std::to_string(after.size()) + " > " + dir.file("rest");
    PtySession s("/bin/sh", {"-c", script}, program_options("text"));
    ASSERT_TRUE(s.wait_for_text("typed-ahead", WAIT_MS));
    const std::string typed = "10 1000\r" + after;
    std::string_view left = typed;
    for (ssize_t n; !left.empty() && (n = write(s.master_fd(), left.data(), left.size())) > 0;)
        left.remove_prefix(static_cast<std::size_t>(n));
    std::ofstream(dir.file("go")).close();
    s.type(left);
    ASSERT_EQ(s.wait_exit(WAIT_MS), 0);
    EXPECT_EQ(read_file(dir.file("code")), "0\n");
    const std::string rest = read_file(dir.file("rest"));
    EXPECT_EQ(rest.size(), after.size());
    EXPECT_TRUE(rest == after) << "the first difference at byte "
                               << std::mismatch(rest.begin(), rest.end(), after.begin()).first -
                                      rest.begin();
    EXPECT_EQ(s.output().find("\x1b[c"), std::string::npos) << "asked the terminal";
}

// Where TERM says nothing of placing the cursor, the screen is not cleared
// and the terminal gets no escape at all: the prompt, the echo, nothing else.
TEST(ConsoleDialogue, ATerminalThatCannotPlaceTheCursorGetsNoEscapes) {
    for (const char* term : {"dumb", "", static_cast<const char*>(nullptr)}) {
        std::vector<std::string> args;
        if (!term) {
            args = {"-u", "TERM"};
            for (const std::string& word : program_command(CRLOCUS_BINARY, {}))
                args.push_back(word);
        }
        PtyOptions options = program_options();
        if (term) options.set(std::string("TERM=") + term);
        PtySession s(term ? CRLOCUS_BINARY : "/usr/bin/env", args, options);
        ASSERT_TRUE(
            s.wait_for([&] { return s.output().find(PROMPT) != std::string::npos; }, WAIT_MS));
        s.type("10 1000\r");
        EXPECT_EQ(s.wait_exit(WAIT_MS), 1);
        const char* what = term ? term : "unset";
        EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << what;
        EXPECT_EQ(s.output().rfind(PROMPT + "10 1000\r", 0), 0u) << what;
    }
}

TEST(ConsoleDialogue, APixelDisplayForcedInsideTmuxWithoutPassthroughCannotOpen) {
    for (const char* display : {"kitty", "sixel"}) {
        SCOPED_TRACE(display);
        PtySession s(CRLOCUS_BINARY, {},
                     with_setting(program_options(display), "TMUX=/nonexistent/crlocus-test,1,0"));
        ASSERT_TRUE(prompt_shown(s, WAIT_MS));
        s.type("10 1000\r");
        EXPECT_EQ(s.wait_exit(WAIT_MS), 1);
        EXPECT_EQ(s.row_text(0), PROMPT + "10 1000");
    }
}

// While the shell starts the program the terminal is still in its ordinary
// mode, whose driver turns an Enter typed then into a line feed.
TEST(ConsoleDialogue, ALineTypedBeforeTheProgramStartsIsEntered) {
    PtySession s("/bin/sh", {"-c", "sleep 0.3; exec " + program_shell_command(CRLOCUS_BINARY)},
                 program_options());
    s.type("10 1000\r");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 1);
    EXPECT_EQ(s.row_text(0), PROMPT + "10 1000");
}

TEST(ConsoleDialogue, RangeOnTwoLinesWithoutANewPrompt) {
    PtySession s(CRLOCUS_BINARY, {}, program_options());
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.type("10\r");
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 1 && s.cursor().col == 0; }, WAIT_MS));
    EXPECT_TRUE(s.running());
    s.type("1000\r");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 1);
    EXPECT_EQ(s.row_text(0), PROMPT + "10");
    EXPECT_EQ(s.row_text(1), "1000");
}

// ---- the terminal's replies to the start-up queries ----

// What the terminal sends, then what is typed: chunks with the pause before
// each, written after the prompt while the program still waits for the
// terminal's reply (the terminal is silent: these are its replies).
struct BrokenReplyCase {
    const char* what;
    std::vector<std::pair<int, std::string>> chunks;
    int exit_code;
    std::string line;  // the typed line as the screen shows it
};

void PrintTo(const BrokenReplyCase& c, std::ostream* os) {
    *os << c.what;
}

class ConsoleBrokenReplies : public testing::TestWithParam<BrokenReplyCase> {};

TEST_P(ConsoleBrokenReplies, NeverTurnIntoAnotherRange) {
    const BrokenReplyCase& c = GetParam();
    PtyOptions options = program_options().silent();
    options.stdout_path = "/dev/null";
    PtySession s(CRLOCUS_BINARY, {}, options);
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    for (const auto& [pause_ms, bytes] : c.chunks) {
        s.pause(pause_ms);
        s.type(bytes);
    }
    EXPECT_EQ(s.wait_exit(WAIT_MS), c.exit_code);
    EXPECT_EQ(s.row_text(0), PROMPT + c.line);
}

std::vector<std::pair<int, std::string>> dribbled(const std::string& reply, int ms) {
    std::vector<std::pair<int, std::string>> chunks;
    for (const char c : reply) chunks.emplace_back(ms, std::string(1, c));
    return chunks;
}

const BrokenReplyCase BROKEN_REPLY_CASES[] = {
    {"graphics reply never ended", {{0, "\x1b_Gi=31;O"}, {300, "10 1000\r"}}, 1, "10 1000"},
    {"lone Esc from the terminal", {{0, "\x1b"}, {100, "10 1000\r"}}, 1, "10 1000"},
    {"attributes never ended", {{0, "\x1b[?6"}, {300, "10 1000\r"}}, 1, "10 1000"},
    {"a megabyte of graphics reply",
     {{0, "\x1b_G" + std::string(1 << 20, 'a') + "\x1b\\"}, {0, "10 1000\r"}},
     1,
     "10 1000"},
};

INSTANTIATE_TEST_SUITE_P(Table, ConsoleBrokenReplies, testing::ValuesIn(BROKEN_REPLY_CASES),
                         NameFromWhat());

// While the answer is owed, one that comes a byte at a time, as over a slow
// link, is still an answer: none of it is typed.
TEST(ConsoleBrokenReplies, ADribbledAnswerIsStillAnAnswer) {
    PtyOptions options = program_options().silent();
    options.stdout_path = "/dev/null";
    PtySession s(CRLOCUS_BINARY, {}, options);
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.type("10 ");
    for (const auto& [pause_ms, bytes] : dribbled("\x1b[?62;4c", 120)) {
        s.pause(pause_ms);
        s.type(bytes);
    }
    s.pause(120);
    s.type(" 1000\r");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 1);
    EXPECT_EQ(s.row_text(0), PROMPT + "10  1000");
}

// Esc and a key 70 ms apart are two keys, whether the terminal has
// answered or not.
TEST(ConsoleDialogue, EscThenAKeyAreTwoKeysWhateverTheTerminalAnswered) {
    for (const bool answering : {false, true}) {
        PtyOptions options = program_options();
        options.answer_queries = answering;
        PtySession s(CRLOCUS_BINARY, {}, options);
        ASSERT_TRUE(prompt_shown(s, WAIT_MS));
        s.type("123");
        ASSERT_TRUE(s.wait_for([&] { return s.cursor().col == PROMPT_LENGTH + 3; }, WAIT_MS));
        s.type("\x1b");
        s.pause(70);
        s.type("45 1000\r");
        EXPECT_EQ(s.wait_exit(WAIT_MS), 1);
        EXPECT_EQ(s.row_text(0), PROMPT + "45 1000") << (answering ? "answering" : "silent");
    }
}

// A slow link: the terminal's answer comes after the probe stopped waiting,
// while the range is typed or the picture is shown; the range typed before
// the prompt or after it.
struct SlowLinkCase {
    const char* what;
    int delay_ms;
    bool type_ahead;
    bool split;  // the first number before the answer, the rest after it
};

void PrintTo(const SlowLinkCase& c, std::ostream* os) {
    *os << c.what;
}

class ConsoleSlowLink : public testing::TestWithParam<SlowLinkCase> {};

TEST_P(ConsoleSlowLink, ALateAnswerIsNoKeyAndDoesNotReachTheShell) {
    const SlowLinkCase& c = GetParam();
    PtyOptions options = program_options("text");
    options.answer_delay_ms = c.delay_ms;
    PtySession s(CRLOCUS_BINARY, {}, options);
    if (c.type_ahead) {
        ASSERT_TRUE(
            s.wait_for([&] { return s.output().find("\x1b[c") != std::string::npos; }, WAIT_MS));
    } else {
        ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    }
    const bool answered_before = s.answers_written() > 0;
    EXPECT_FALSE(answered_before) << "the answer came too soon for the test";
    if (c.split) {
        s.type("10");
        ASSERT_TRUE(s.wait_for([&] { return s.answers_written() > 0; }, WAIT_MS));
        s.settle(100, WAIT_MS);
        s.type(" 1000\r");
    } else {
        s.type("10 1000\r");
    }
    ASSERT_TRUE(picture_shown(s)) << s.screen_text();
    ASSERT_TRUE(s.wait_for([&] { return s.answers_written() > 0; }, WAIT_MS));
    s.settle(300, WAIT_MS);
    EXPECT_TRUE(s.running()) << "the answer ended the picture";
    s.type("q");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 0);
    EXPECT_EQ(s.read_pending_input(), "q");
}

const SlowLinkCase SLOW_LINK_CASES[] = {
    {"300 ms, typed ahead", 300, true, false},
    {"1.2 s, typed ahead", 1200, true, false},
    {"400 ms, typed after the prompt", 400, false, false},
    {"1.2 s, typed after the prompt", 1200, false, false},
    {"1.2 s, the answer between the numbers", 1200, false, true},
};

INSTANTIATE_TEST_SUITE_P(Table, ConsoleSlowLink, testing::ValuesIn(SLOW_LINK_CASES),
                         NameFromWhat());

// The run ends before the late answer comes: it is still taken.
TEST(ConsoleSlowLink, AnAnswerAfterTheLastKeyDoesNotReachTheShell) {
    PtyOptions options = program_options("text");
    options.answer_delay_ms = 1200;
    PtySession s(CRLOCUS_BINARY, {}, options);
    ASSERT_TRUE(
        s.wait_for([&] { return s.output().find("\x1b[c") != std::string::npos; }, WAIT_MS));
    s.type("10 1000\rq");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 0);
    EXPECT_GT(s.answers_written(), 0);
    s.settle(200, WAIT_MS);
    EXPECT_EQ(s.read_pending_input(), "q");
}

// Answers nobody waits for and reports, from the terminal at each stage of a
// run: none of them is typed, none ends the picture, none reaches the shell.
enum class Stage { BEFORE_THE_PROMPT, WHILE_TYPING, AT_ENTER, UNDER_THE_PICTURE, AT_THE_END };

struct StrayCase {
    const char* what;
    Stage stage;
    std::string bytes;
    std::string rest = {};  // sent after a pause, as a slow link cuts it
};

void PrintTo(const StrayCase& c, std::ostream* os) {
    *os << c.what;
}

class ConsoleStrays : public testing::TestWithParam<StrayCase> {};

TEST_P(ConsoleStrays, AreNoKeysAtAnyStage) {
    const StrayCase& c = GetParam();
    PtySession s(CRLOCUS_BINARY, {}, program_options("text"));
    const auto stray_at = [&](Stage stage) {
        if (stage != c.stage) return;
        s.type(c.bytes);
        if (c.rest.empty()) return;
        s.pause(100);
        s.type(c.rest);
    };
    ASSERT_TRUE(
        s.wait_for([&] { return s.output().find("\x1b[c") != std::string::npos; }, WAIT_MS));
    stray_at(Stage::BEFORE_THE_PROMPT);
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.type("10");
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().col == PROMPT_LENGTH + 2; }, WAIT_MS));
    stray_at(Stage::WHILE_TYPING);
    s.type(" 500\r");
    stray_at(Stage::AT_ENTER);
    ASSERT_TRUE(picture_shown(s)) << s.screen_text();
    stray_at(Stage::UNDER_THE_PICTURE);
    // Taken for the key, a stray would be handed back ahead of the key.
    s.type("q");
    stray_at(Stage::AT_THE_END);
    EXPECT_EQ(s.wait_exit(WAIT_MS), 0);
    EXPECT_EQ(s.read_pending_input(), "q");
}

const std::string FOCUS_AND_MOUSE = "\x1b[I\x1b[<35;12;7M\x1b[O";
const std::string ANSWERS_AGAIN = "\x1b_Gi=31;OK\x1b\\\x1b[4;2000000000;2000000000t\x1b[?62;22c";

const StrayCase STRAY_CASES[] = {
    {"reports before the prompt", Stage::BEFORE_THE_PROMPT, FOCUS_AND_MOUSE},
    {"reports while typing", Stage::WHILE_TYPING, FOCUS_AND_MOUSE},
    {"reports at Enter", Stage::AT_ENTER, FOCUS_AND_MOUSE},
    {"reports under the picture", Stage::UNDER_THE_PICTURE, FOCUS_AND_MOUSE},
    {"reports behind the key", Stage::AT_THE_END, FOCUS_AND_MOUSE},
    {"answers again while typing", Stage::WHILE_TYPING, ANSWERS_AGAIN},
    {"answers again at Enter", Stage::AT_ENTER, ANSWERS_AGAIN},
    {"a huge mouse report under the picture", Stage::UNDER_THE_PICTURE, "\x1b[<35;99999999999;7M"},
    {"a mouse report cut by the link", Stage::UNDER_THE_PICTURE, "\x1b[<35;12", ";7M"},
    {"a focus report cut after its Esc", Stage::UNDER_THE_PICTURE, "\x1b", "[O"},
};

INSTANTIATE_TEST_SUITE_P(Table, ConsoleStrays, testing::ValuesIn(STRAY_CASES), NameFromWhat());

// A resize under a picture whose pixels only the terminal's answer tells:
// the terminal is asked again, and a key comes before the answer, which
// comes only once the picture is gone. The run ends once the answer is in,
// and the key alone is left for the shell.
TEST(ConsoleRunEnd, AKeyBeforeTheAnswerAskedAgainIsAllTheShellGets) {
    PtySession s(CRLOCUS_BINARY, {}, program_options("sixel").silent());
    const auto asked = [&](std::size_t times) {
        return s.wait_for(
            [&] {
                std::size_t n = 0;
                for (std::size_t at = 0;
                     (at = s.output().find("\x1b[14t", at)) != std::string::npos; ++at)
                    ++n;
                return n >= times && s.output().rfind("\x1b[c") > s.output().rfind("\x1b[14t");
            },
            WAIT_MS);
    };
    ASSERT_TRUE(asked(1));
    s.type("\x1b[4;432;720t\x1b[?62;4;22c");
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.type("10 1000\r");
    ASSERT_TRUE(
        s.wait_for([&] { return s.output().find("\x1bPq") != std::string::npos; }, WAIT_MS));
    s.resize(20, 60);
    ASSERT_TRUE(asked(2));
    s.type("q");
    ASSERT_TRUE(s.wait_for(
        [&] {
            const std::size_t shown = s.output().rfind("\x1b[?25h");
            return shown != std::string::npos && shown > s.output().rfind("\x1bPq");
        },
        WAIT_MS));
    s.type("\x1b[4;360;540t\x1b[?62;4;22c");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 0);
    EXPECT_EQ(s.read_pending_input(), "q");
}

// GNU screen between the program and the terminal: its status line and the
// outer window's title get nothing of the queries, and the run goes on.
TEST(ConsoleScreen, NoQueryReachesTheStatusLineOrTheTitle) {
    if (std::system("command -v screen >/dev/null") != 0) GTEST_SKIP() << "no GNU screen";
    TempDir dir;
    std::filesystem::create_directory(dir.file("sockets"));
    std::filesystem::permissions(dir.file("sockets"), std::filesystem::perms::owner_all);
    PtyOptions options = program_options("text");
    options.set("SCREENDIR=" + dir.file("sockets")).set("HOME=" + dir.path());
    const std::string run =
        program_shell_command(CRLOCUS_BINARY) + "; echo $? > " + dir.file("code");
    PtySession s("/usr/bin/screen", {"-q", "-S", "crlocus-test", "/bin/sh", "-c", run}, options);
    ASSERT_TRUE(s.wait_for_text(PROMPT_SHOWN, WAIT_MS)) << s.screen_text();
    s.settle(300, WAIT_MS);
    s.type("10 1000\r");
    ASSERT_TRUE(picture_shown(s)) << s.screen_text();
    s.type("q");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 0);
    EXPECT_EQ(read_file(dir.file("code")), "0\n");
    for (const char* query : {"Gi=31", "a=q", "AAAA"})
        EXPECT_EQ(s.output().find(query), std::string::npos) << query << " reached the terminal";
}

// ---- the outcomes of typed ranges ----

struct ErrorCase {
    const char* typed;
    int exit_code;
    const char* store;  // which check the report names: "first", "second", "status"
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << shown(c.typed);
}

class ConsoleErrors : public testing::TestWithParam<ErrorCase> {};

// The place of each check, from one run each: the same for every case that
// fails at it.
std::string place_of(const std::string& store) {
    static std::map<std::string, std::string> places;
    if (places.count(store) == 0) {
        const char* typed = store == "first"    ? "1.8e38\r"
                            : store == "second" ? "10 1.8e38\r"
                                                : "abc\r";
        const int number = store == "status" ? 106 : 205;
        places[store] = report_place(run_typed(typed), number);
    }
    return places[store];
}

TEST_P(ConsoleErrors, EndWithTheReportOfTheCheckThatFailed) {
    const ErrorCase& c = GetParam();
    const Outcome outcome = run_typed(c.typed);
    ASSERT_EQ(outcome.exit_code, c.exit_code) << outcome.screen << outcome.report;
    const std::string place = report_place(outcome, c.exit_code);
    ASSERT_NE(place, "") << "report: " << outcome.report;
    EXPECT_EQ(place, place_of(c.store));
    // The report goes to standard output only.
    EXPECT_EQ(outcome.screen.find("Runtime error"), std::string::npos);
}

const ErrorCase ERROR_CASES[] = {
    {"10 1.8e38\r", 205, "second"}, {"10 1e4000\r", 205, "second"},  {"1.8e38\r", 205, "first"},
    {"10 1e4940\r", 106, "status"}, {"10 1e-4999\r", 106, "status"}, {"abc\r", 106, "status"},
    {"10,5 20\r", 106, "status"},   {"10 12x\r", 106, "status"},     {"10 1e\r", 106, "status"},
    {"10 +\r", 106, "status"},
};

INSTANTIATE_TEST_SUITE_P(Table, ConsoleErrors, testing::ValuesIn(ERROR_CASES));

// A character beyond ASCII joined to a number makes it malformed, in the
// terminal's own set.
TEST(ConsoleErrors, ALetterOfTheTerminalsSetJoinedToANumber) {
    const struct {
        const char* lang;
        const char* typed;
    } cases[] = {{"C.UTF-8",
                  "1\xc3\xa9"
                  "0 1000\r"},
                 {"en_US.ISO-8859-1",
                  "1\xe9"
                  "0 1000\r"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        const Outcome outcome =
            run_typed(c.typed, with_setting(program_options(), std::string("LANG=") + c.lang));
        EXPECT_EQ(outcome.exit_code, 106) << outcome.screen;
        EXPECT_EQ(report_place(outcome, 106), place_of("status")) << outcome.report;
    }
}

TEST(ConsoleErrors, TheChecksAreToldApart) {
    EXPECT_NE(place_of("first"), "");
    EXPECT_NE(place_of("first"), place_of("second"));
    EXPECT_NE(place_of("status"), place_of("second"));
}

// Typed ranges that must give the same numbers as a plain reference: the
// picture drawn from them is compared.
struct ValueCase {
    const char* typed;
    const char* same_as;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << shown(c.typed) << " as " << shown(c.same_as);
}

// A run that shows no picture fails the test; what it gives back then is
// unlike any picture and any other failed run.
std::string picture_of(const std::string& typed) {
    PtyOptions options = program_options("text");
    options.rows = 100;
    options.cols = 200;
    PtySession s(CRLOCUS_BINARY, {}, options);
    const std::string failed = "no picture for " + shown(typed);
    if (!prompt_shown(s, WAIT_MS)) {
        ADD_FAILURE() << "no prompt";
        return failed;
    }
    s.type(typed);
    if (!picture_shown(s)) {
        ADD_FAILURE() << failed << ":\n" << s.screen_text();
        return failed;
    }
    std::string picture = s.screen_text();
    s.type("q");
    if (s.wait_exit(WAIT_MS) != 0) {
        ADD_FAILURE() << shown(typed) << ": no exit code 0";
        return failed;
    }
    return picture;
}

class ConsoleValues : public testing::TestWithParam<ValueCase> {};

TEST_P(ConsoleValues, GiveThePictureOfTheSameRange) {
    EXPECT_EQ(picture_of(GetParam().typed), picture_of(GetParam().same_as));
}

const ValueCase VALUE_CASES[] = {
    {"10\r1000\r", "10 1000\r"},
    {"\r   \r10 1000\r", "10 1000\r"},
    {"10 1000 20\r", "10 1000\r"},
    {"1\t\x1a"
     "0 1000\r",
     "10 1000\r"},
    {"20 5\b1000\r", "20 1000\r"},
    {".5 5.\r", "0.5 5\r"},
    {". -.\r", "0 0\r"},
    {"1E+3 2e$A\r", "1000 20000000000\r"},
    // Too small for a Real48: stored as 0. Near the top of its range: stored
    // as it is (a range up to 1e38 itself stops the table with error 205).
    {"1e-39 1e37\r", "0 1e37\r"},
    {"0000000000000000000000000000000000000000000000000000000000000000"
     "25\r",
     "0 25\r"},
};

INSTANTIATE_TEST_SUITE_P(Table, ConsoleValues, testing::ValuesIn(VALUE_CASES));

// The comparison above tells ranges apart.
TEST(ConsoleValues, DifferentRangesGiveDifferentPictures) {
    const std::string reference = picture_of("10 1000\r");
    EXPECT_NE(reference, picture_of("10 100\r"));
    EXPECT_NE(reference, picture_of("100 1000\r"));
    EXPECT_NE(picture_of("0 25\r"), picture_of("0 26\r"));
}

// ---- the end of the run ----

TEST(ConsoleRunEnd, KeyThatEndsTheWaitStaysInTheTerminal) {
    PtySession s(CRLOCUS_BINARY, {}, program_options("text"));
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.type("10 1000\r");
    ASSERT_TRUE(picture_shown(s));
    EXPECT_TRUE(s.running());
    s.type("q");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 0);
    EXPECT_EQ(s.read_pending_input(), "q");
}

TEST(ConsoleRunEnd, KeysTypedAheadEndTheWaitAndStay) {
    PtySession s(CRLOCUS_BINARY, {}, program_options("text"));
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.type("10 1000\r\x1b[Aq");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 0);
    EXPECT_EQ(s.read_pending_input(), "\x1b[Aq");
}

TEST(ConsoleRunEnd, CtrlBackslashWhileTyping) {
    PtySession s(CRLOCUS_BINARY, {}, program_options());
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.type("12");
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().col == PROMPT_LENGTH + 2; }, WAIT_MS));
    s.type("\x1c");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 255);
    EXPECT_EQ(s.row_text(0), PROMPT + "12^C");
    EXPECT_EQ(s.cursor().row, 1);
    EXPECT_EQ(s.cursor().col, 0);
    EXPECT_EQ(s.screen_text().find("Runtime error"), std::string::npos);
}

TEST(ConsoleRunEnd, SignalsFromOutsideWhileTyping) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        PtySession s(CRLOCUS_BINARY, {}, program_options());
        ASSERT_TRUE(prompt_shown(s, WAIT_MS));
        s.type("7");
        ASSERT_TRUE(s.wait_for([&] { return s.cursor().col == PROMPT_LENGTH + 1; }, WAIT_MS));
        kill(s.pid(), signal);
        EXPECT_EQ(s.wait_exit(WAIT_MS), 255) << signal;
        EXPECT_EQ(s.row_text(0), PROMPT + "7^C") << signal;
    }
}

TEST(ConsoleRunEnd, CtrlBackslashAfterTheRange) {
    PtySession s(CRLOCUS_BINARY, {}, program_options("text"));
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.type("10 1000\r");
    ASSERT_TRUE(picture_shown(s));
    s.type("\x1c");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 255);
    // closegraph left the text screen blank, the cursor at the top left.
    EXPECT_EQ(s.row_text(0), "^C");
    EXPECT_EQ(s.screen_text(), "^C\n" + std::string(24, '\n'));
    EXPECT_EQ(s.read_pending_input(), "");
}

TEST(ConsoleRunEnd, BreakDuringTheWaitEmptiesTheKeyboardBuffer) {
    PtySession s(CRLOCUS_BINARY, {}, program_options("text"));
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.type("10 1000\r");
    ASSERT_TRUE(picture_shown(s));
    // Stopped, the program sees the key and the signal together.
    kill(s.pid(), SIGSTOP);
    s.type("q");
    kill(s.pid(), SIGINT);
    kill(s.pid(), SIGCONT);
    EXPECT_EQ(s.wait_exit(WAIT_MS), 255);
    EXPECT_EQ(s.row_text(0), "^C");
    EXPECT_EQ(s.read_pending_input(), "");
}

TEST(ConsoleRunEnd, RedirectedStandardInputAndOutputChangeNothing) {
    TempDir dir;
    std::ofstream(dir.file("stdin")) << "5 50\n";
    PtyOptions options = program_options();
    options.stdin_path = dir.file("stdin");
    options.stdout_path = dir.file("stdout");
    PtySession s(CRLOCUS_BINARY, {}, options);
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    s.settle(300, WAIT_MS);
    EXPECT_TRUE(s.running()) << "read standard input";
    s.type("abc\r");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 106);
    EXPECT_EQ(s.row_text(0), PROMPT + "abc");
    EXPECT_EQ(s.screen_text().find("Runtime error"), std::string::npos);
    const std::string report = read_file(dir.file("stdout"));
    EXPECT_EQ(parse_report(report).number, 106) << report;
}

// The shell records the settings before and after; unusual ones show that
// the saved settings come back, not some default.
struct SettingsCase {
    const char* what;
    const char* display;
    const char* typed;  // after the prompt; '|' waits for the picture
    int exit_code;
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.what;
}

class ConsoleSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(ConsoleSettings, TerminalSettingsAfterTheRunAsBefore) {
    const SettingsCase& c = GetParam();
    TempDir dir;
    // The shell, in the same process group, must outlive a Ctrl-\\.
    const std::string script = "trap true QUIT; stty intr ^G quit ^\\\\ -ixany ixoff; stty -g > " +
                               dir.file("before") + "; " + program_shell_command(CRLOCUS_BINARY) +
                               "; echo $? > " + dir.file("code") + "; stty -g > " +
                               dir.file("after");
    PtySession s("/bin/sh", {"-c", script}, program_options(c.display));
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    const std::string typed = c.typed;
    const std::size_t wait = typed.find('|');
    s.type(typed.substr(0, wait));
    if (wait != std::string::npos) {
        ASSERT_TRUE(picture_shown(s));
        s.type(typed.substr(wait + 1));
    }
    ASSERT_EQ(s.wait_exit(WAIT_MS), 0);
    EXPECT_EQ(read_file(dir.file("code")), std::to_string(c.exit_code) + "\n");
    EXPECT_EQ(read_file(dir.file("after")), read_file(dir.file("before")));
    EXPECT_NE(read_file(dir.file("before")), "");
}

const SettingsCase SETTINGS_CASES[] = {
    {"normal end", "text", "10 1000\r|q", 0},
    {"no display", "none", "10 1000\r", 1},
    {"malformed number", "none", "abc\r", 106},
    {"number too large", "none", "1e39\r", 205},
    {"Ctrl-Backslash while typing", "none", "1\x1c", 255},
    {"Ctrl-Backslash in the wait", "text", "10 1000\r|\x1c", 255},
};

INSTANTIATE_TEST_SUITE_P(Table, ConsoleSettings, testing::ValuesIn(SETTINGS_CASES), NameFromWhat());

TEST(ConsoleRunEnd, WithoutAControllingTerminal) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A new session has no controlling terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<std::string> command = program_command(CRLOCUS_BINARY);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(err[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(message, "crlocus: no controlling terminal (/dev/tty)\n");
}

// Too few descriptors for the terminal: the run ends as without one, but says
// what failed, and leaves the terminal as it was. With a few more the run is
// an ordinary one.
TEST(ConsoleRunEnd, WithTooFewDescriptorsSaysSo) {
#if defined(CRLOCUS_SANITIZED)
    GTEST_SKIP() << "the sanitizer's run-time needs descriptors of its own to start";
#endif
    if (starts_under_emulator(CRLOCUS_BINARY))
        GTEST_SKIP() << "the emulator needs descriptors of its own to start";
    for (const int limit : {3, 4, 5, 6, 8}) {
        SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(limit));
        // Descriptors the test itself was given are closed first.
        RecordedRun run("(exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " +
                            std::to_string(limit) + "; exec " +
                            program_shell_command(CRLOCUS_BINARY) + ") 2> {dir}/err",
                        program_options("text"));
        PtySession& s = run.session();
        if (limit < 6) {
            EXPECT_EQ(run.status(), "2\n");
            const std::string message = read_file(run.file("err"));
            EXPECT_NE(message.find("Too many open files"), std::string::npos) << message;
            EXPECT_EQ(message.find("no controlling terminal"), std::string::npos) << message;
        } else {
            ASSERT_TRUE(prompt_shown(s, WAIT_MS)) << s.screen_text();
            s.type("10 1000\r");
            ASSERT_TRUE(s.wait_for_text("\xe2\xa0", WAIT_MS)) << s.screen_text();
            s.type("q");
            EXPECT_EQ(run.status(), "0\n");
        }
        EXPECT_TRUE(s.wait_exit(WAIT_MS));
        EXPECT_TRUE(run.settings_kept());
    }
}

// ---- cost ----

// The times the process's threads have given up or lost the processor.
long context_switches(pid_t pid) {
    long switches = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:"))
                switches += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return switches;
}

// The write system calls the process made so far.
long writes_made(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);)
        if (line.starts_with("syscw:")) return std::stol(line.substr(6));
    return -1;
}

// Output is held until the program waits: the questions, the cleared screen
// and the prompt go in one write, and a range typed at once, its echo, the
// picture and the readout's request in another; the end of the run in one
// more.
TEST(ConsoleCost, EachWaitIsPrecededByOneWrite) {
#if defined(CRLOCUS_SANITIZED)
    GTEST_SKIP() << "the sanitizer's run-time writes to a pipe of its own";
#endif
    PtySession s(CRLOCUS_BINARY, {}, program_options("text"));
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    const pid_t program = s.pid();
    EXPECT_EQ(writes_made(program), 1);
    s.type("0 500\r");
    ASSERT_TRUE(picture_shown(s));
    EXPECT_EQ(writes_made(program), 2);
    s.type("q");
    EXPECT_EQ(s.wait_exit(WAIT_MS), 0);
}

// A terminal slower to answer than the start-up waits for it: the prompt
// comes first, not held back until the answer.
TEST(ConsoleCost, ThePromptDoesNotWaitForALateAnswer) {
    PtyOptions options = program_options("text");
    options.answer_delay_ms = 1500;
    PtySession s(CRLOCUS_BINARY, {}, options);
    ASSERT_TRUE(prompt_shown(s, WAIT_MS));
    EXPECT_EQ(s.answers_written(), 0);
}

// Waiting for the key that ends the picture, the program sleeps: nothing
// wakes it until the key comes.
TEST(ConsoleCost, TheWaitForTheKeyWakesTheProgramForNothing) {
    for (const bool answering : {false, true}) {
        SCOPED_TRACE(answering ? "answering" : "silent");
        PtyOptions options = program_options("text");
        options.answer_queries = answering;
        PtySession s(CRLOCUS_BINARY, {}, options);
        ASSERT_TRUE(prompt_shown(s, WAIT_MS));
        s.type("10 1000\r");
        ASSERT_TRUE(picture_shown(s));
        const long before = context_switches(s.pid());
        s.pause(1000);
        const long woken = context_switches(s.pid()) - before;
        EXPECT_LE(woken, 1) << "times the program woke in a 1 s wait";
        s.type("q");
        EXPECT_EQ(s.wait_exit(WAIT_MS), 0);
    }
}

}  // namespace

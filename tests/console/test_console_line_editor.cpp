// The editing keys and the recall over key sequences: the line that is
// stored and the echo that shows it.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/line_editor.h"
#include "support/test_names.h"

namespace {

struct Typed {
    std::string line;  // without its CR LF
    std::string echo;  // characters, '\b' for an erase, '\n' for the new line
};

// Each string is one line typed, each byte one key's code; the last line
// needs no Enter.
std::vector<Typed> type_lines(const std::vector<std::string>& lines) {
    LineEditor editor;
    std::vector<Typed> typed;
    for (const std::string& keys : lines) {
        editor.begin_line();
        std::vector<EchoOp> echo;
        bool complete = false;
        for (const char key : keys) {
            EXPECT_FALSE(complete) << "keys after Enter";
            complete = editor.key(static_cast<std::uint8_t>(key), echo);
        }
        const int length = editor.length() - (complete ? 2 : 0);
        Typed t;
        t.line.assign(reinterpret_cast<const char*>(editor.buffer()), length);
        if (complete) {
            EXPECT_EQ(editor.buffer()[length], '\r');
            EXPECT_EQ(editor.buffer()[length + 1], '\n');
        }
        for (const EchoOp& op : echo) {
            t.echo += op.kind == EchoOp::CHARACTER ? static_cast<char>(op.character)
                      : op.kind == EchoOp::ERASE   ? '\b'
                                                   : '\n';
        }
        typed.push_back(t);
    }
    return typed;
}

Typed type_line(const std::string& keys) {
    return type_lines({keys}).front();
}

struct Case {
    const char* what;
    std::vector<std::string> lines;
    Typed last;  // what the last line holds and echoes
};

// Names the case in the test's output.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class LineEditorCases : public testing::TestWithParam<Case> {};

TEST_P(LineEditorCases, StoresAndEchoes) {
    const Typed last = type_lines(GetParam().lines).back();
    EXPECT_EQ(last.line, GetParam().last.line) << GetParam().what;
    EXPECT_EQ(last.echo, GetParam().last.echo) << GetParam().what;
}

const std::string x126(126, 'x');
const std::string a126(126, 'a');

const Case CASES[] = {
    {"plain line", {"10 1000\r"}, {"10 1000", "10 1000\n"}},
    {"Latin-1 characters", {"\xe9\xff\xa0\r"}, {"\xe9\xff\xa0", "\xe9\xff\xa0\n"}},
    {"Backspace", {"12\b3\r"}, {"13", "12\b3\n"}},
    {"Ctrl-S erases too",
     {"12\x13"
      "3\r"},
     {"13", "12\b3\n"}},
    {"erasing an empty line does nothing",
     {"\b\x13\x1b\x01"
      "a\r"},
     {"a", "a\n"}},
    {"Esc erases the line",
     {"abc\x1b"
      "d\r"},
     {"d", "abc\b\b\bd\n"}},
    {"Ctrl-A erases the line",
     {"ab\x01"
      "d\r"},
     {"d", "ab\b\bd\n"}},
    {"Tab, Ctrl-Z, Ctrl-C and other controls ignored",
     {"1\t\x1a\x03\x02\n\x1c\x1f"
      "0\r"},
     {"10", "10\n"}},
    {"127th character refused", {x126 + "yz\r"}, {x126, x126 + "\n"}},
    {"after a Backspace a character fits again",
     {x126 + "y\bz\r"},
     {x126.substr(0, 125) + "z", x126 + "\bz\n"}},
    {"recall on the first line starts at nothing",
     {"\x04\x06"
      "a\r"},
     {"a", "a\n"}},
    {"Ctrl-D and Ctrl-F bring back an erased part",
     {"abc\x1b\x04\x06\r"},
     {"abc", "abc\b\b\babc\n"}},
    {"recall stops at the furthest point reached",
     {"abcdef\b\b\b\x06\x06\r"},
     {"abcdef", "abcdef\b\b\bdef\n"}},
    {"Ctrl-F recalls the previous line up to its line end",
     {"12 34\r", "\x06\x04\r"},
     {"12 34", "12 34\n"}},
    {"Ctrl-D recalls one character", {"12 34\r", "\x04\x04\r"}, {"12", "12\n"}},
    {"a typed character replaces the one recalled next",
     {"12 34\r", "9\x06\r"},
     {"92 34", "92 34\n"}},
    // The buffer still holds "gh" of the first line behind the second's CR LF.
    {"recall limit is the previous line with its line end",
     {"abcdefgh\r", "wxyz\r", "123456\x06\r"},
     {"123456", "123456\n"}},
    {"recall never passes 126",
     {a126 + "\r", "b\x06\x06\r"},
     {"b" + a126.substr(1), "b" + a126.substr(1) + "\n"}},
};

INSTANTIATE_TEST_SUITE_P(Table, LineEditorCases, testing::ValuesIn(CASES), NameFromWhat());

TEST(LineEditor, KeysWithoutCharacterCodeIgnored) {
    LineEditor editor;
    editor.begin_line();
    std::vector<EchoOp> echo;
    EXPECT_FALSE(editor.key('1', echo));
    EXPECT_FALSE(editor.key(NO_CODE, echo));
    EXPECT_TRUE(editor.key(KEY_ENTER, echo));
    EXPECT_EQ(editor.length(), 3);
    EXPECT_EQ(echo.size(), 2u);
}

TEST(LineEditor, EnterOnAnEmptyLine) {
    EXPECT_EQ(type_line("\r").echo, "\n");
    EXPECT_EQ(type_line("\r").line, "");
}

}  // namespace

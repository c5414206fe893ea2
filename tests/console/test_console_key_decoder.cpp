// Terminal input bytes to keys: what the line editor gets for each thing a
// terminal sends.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "support/test_names.h"

namespace {

// '|' in the input stands for a wait for the next byte that found nothing.
std::vector<int> decode(const std::string& input) {
    KeyDecoder decoder;
    std::vector<int> keys;
    for (const char c : input) {
        if (c == '|') {
            decoder.timed_out(keys);
        } else {
            decoder.feed(static_cast<std::uint8_t>(c), keys);
        }
    }
    return keys;
}

struct Case {
    const char* what;
    std::string input;
    std::vector<int> keys;
};

// Names the case in the test's output.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class KeyDecoderCases : public testing::TestWithParam<Case> {};

TEST_P(KeyDecoderCases, Decodes) {
    EXPECT_EQ(decode(GetParam().input), GetParam().keys) << GetParam().what;
}

const Case CASES[] = {
    {"ascii and controls", "a1 \t\r\x03\x1a\x13", {'a', '1', ' ', 9, 13, 3, 26, 19}},
    {"DEL is Backspace", "\x7f", {KEY_BACKSPACE}},
    {"Latin-1 from UTF-8", "\xc3\xa9\xc2\xa0\xc3\xbf", {0xE9, 0xA0, 0xFF}},
    {"C1 control is no character", "\xc2\x85", {NO_CODE}},
    {"beyond Latin-1", "\xe2\x82\xac\xf0\x9f\x98\x80", {NO_CODE, NO_CODE}},
    {"overlong and stray bytes",
     "\xc1\x81\xe0\x81\x81\xbf\xff",
     {NO_CODE, NO_CODE, NO_CODE, NO_CODE, NO_CODE}},
    {"surrogate", "\xed\xa0\x80", {NO_CODE}},
    {"cut-off character",
     "\xc3"
     "a",
     {NO_CODE, 'a'}},
    {"cut-off character at a pause", "\xe2\x82|b", {NO_CODE, 'b'}},
    {"cursor keys", "\x1b[A\x1b[1;5C\x1bOB", {NO_CODE, NO_CODE, NO_CODE}},
    {"function keys", "\x1bOP\x1b[15~\x1b[24;2~", {NO_CODE, NO_CODE, NO_CODE}},
    {"Linux console function key",
     "\x1b[[A"
     "x",
     {NO_CODE, 'x'}},
    {"keypad Enter", "\x1bOM", {KEY_ENTER}},
    {"lone Esc", "\x1b|", {KEY_ESCAPE}},
    {"two Esc keys", "\x1b\x1b|", {KEY_ESCAPE, KEY_ESCAPE}},
    {"Esc then Enter at once", "\x1b\r", {KEY_ESCAPE, KEY_ENTER}},
    {"Alt with a letter",
     "\x1bx"
     "y",
     {NO_CODE, 'y'}},
    {"Alt with [ at a pause", "\x1b[|1", {NO_CODE, '1'}},
    {"sequence broken by a control code", "\x1b[1\x04", {NO_CODE, 4}},
    {"nothing held, pause does nothing", "a|", {'a'}},
};

INSTANTIATE_TEST_SUITE_P(Table, KeyDecoderCases, testing::ValuesIn(CASES), NameFromWhat());

TEST(KeyDecoder, OnAn8BitTerminalEachByteIsACharacter) {
    KeyDecoder decoder(Charset::SINGLE_BYTE);
    std::vector<int> keys;
    // Latin-1 é and ÿ and the no-break space, UTF-8's é as two bytes, a C1
    // control, a cursor key.
    for (const char c : std::string("\xe9\xff\xa0\xc3\xa9\x85\x1b[Da"))
        decoder.feed(static_cast<std::uint8_t>(c), keys);
    EXPECT_EQ(keys, (std::vector<int>{0xE9, 0xFF, 0xA0, 0xC3, 0xA9, NO_CODE, NO_CODE, 'a'}));
}

TEST(KeyDecoder, TheLocalesCodesetNamesTheSet) {
    for (const char* utf8 : {"UTF-8", "utf8"}) EXPECT_EQ(charset_of_codeset(utf8), Charset::UTF8);
    for (const char* single : {"ISO-8859-1", "ANSI_X3.4-1968", "KOI8-R", ""})
        EXPECT_EQ(charset_of_codeset(single), Charset::SINGLE_BYTE) << single;
}

TEST(KeyDecoder, HoldsOnlyWhileASequenceIsOpen) {
    KeyDecoder decoder;
    std::vector<int> keys;
    EXPECT_FALSE(decoder.holding());
    for (const char byte : std::string("\x1b[24~")) {
        EXPECT_TRUE(keys.empty());
        decoder.feed(static_cast<std::uint8_t>(byte), keys);
        EXPECT_EQ(decoder.holding(), byte != '~') << byte;
    }
    EXPECT_EQ(keys, std::vector<int>{NO_CODE});
    decoder.feed(0xC3, keys);
    EXPECT_TRUE(decoder.holding());
    decoder.feed(0xA9, keys);
    EXPECT_FALSE(decoder.holding());
}

}  // namespace

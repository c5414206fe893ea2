// UTF-8 both ways: which byte sequences are characters, and the bytes each
// character gets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/utf8.h"
#include "support/test_names.h"

namespace {

constexpr char32_t BAD = REPLACEMENT_CHARACTER;

struct DecodeCase {
    const char* what;
    std::string bytes;
    std::u32string characters;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.what;
}

class Utf8Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decoding, Decodes) {
    EXPECT_TRUE(utf8_decoded(GetParam().bytes) == GetParam().characters) << GetParam().what;
}

const DecodeCase DECODE_CASES[] = {
    {"shortest and longest of each length",
     "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
     {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}},
    // An overlong form is one bad sequence when its lead byte could begin a
    // character, else each byte is bad by itself.
    {"overlong forms",
     "\xc0\x80\xc1\xbf\xe0\x9f\xbf\xf0\x8f\xbf\xbf",
     {BAD, BAD, BAD, BAD, BAD, BAD}},
    {"surrogates and their neighbours",
     "\xed\x9f\xbf\xed\xa0\x80\xed\xbf\xbf\xee\x80\x80",
     {0xD7FF, BAD, BAD, 0xE000}},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80\xf5\x80", {BAD, BAD, BAD}},
    {"stray bytes", "\x80\xbf\xfe\xff", {BAD, BAD, BAD, BAD}},
    {"a sequence broken by the next character", "\xc3z\xe2\x82\xc3\xa9", {BAD, 'z', BAD, 0xE9}},
    {"a sequence cut off at the end", "a\xf0\x9f\x98", {'a', BAD}},
};

INSTANTIATE_TEST_SUITE_P(Table, Utf8Decoding, testing::ValuesIn(DECODE_CASES), NameFromWhat());

TEST(Utf8, EachLengthBeginsWhereTheShorterEnds) {
    const std::pair<char32_t, std::string> cases[] = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0xFFFF, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
    };
    for (const auto& [character, bytes] : cases)
        EXPECT_EQ(utf8_encoded(character), bytes) << std::hex << std::uint32_t{character};
}

TEST(Utf8, EveryCharacterReadsBackAsItself) {
    for (std::uint32_t character = 0; character <= 0x10FFFF; ++character) {
        if (character >= 0xD800 && character <= 0xDFFF) continue;
        const std::u32string read = utf8_decoded(utf8_encoded(character));
        ASSERT_TRUE(read.size() == 1 && read[0] == character) << std::hex << character;
    }
}

}  // namespace

// Replies to the start-up queries told apart from keys typed meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/escapes.h"
#include "platform/probe_replies.h"

namespace {

struct Outcome {
    std::string typed;
    std::string replies;  // one letter a reply: S sixel, D attributes without sixel,
                          // K kitty OK, k kitty other, P pixel size
    int pixel_width = 0;
    int pixel_height = 0;
    bool holding = false;
};

Outcome separate(const std::string& bytes) {
    ReplySeparator separator;
    Outcome out;
    for (unsigned char b : bytes) {
        std::optional<ProbeReply> reply = separator.feed(b, out.typed);
        if (!reply) continue;
        switch (reply->kind) {
            case ProbeReply::DEVICE_ATTRIBUTES:
                out.replies += reply->sixel ? 'S' : 'D';
                break;
            case ProbeReply::KITTY_GRAPHICS:
                out.replies += reply->kitty_ok ? 'K' : 'k';
                break;
            case ProbeReply::TEXT_AREA_PIXELS:
                out.replies += 'P';
                out.pixel_width = reply->pixel_width;
                out.pixel_height = reply->pixel_height;
                break;
        }
    }
    out.holding = separator.holding();
    return out;
}

TEST(ReplySeparator, RepliesAreRecognised) {
    struct Case {
        const char* bytes;
        const char* replies;
    } cases[] = {
        {"\x1b[?63;1;2;3;4;6;8;9;15;16;22;29c", "S"},  // a VT340 with sixel
        {"\x1b[?62;4;22c", "S"},
        {"\x1b[?65;1;9c", "D"},
        {"\x1b[?1;2c", "D"},
        {"\x1b[?4c", "D"},  // 4 as the class is no attribute
        {"\x1b_Gi=31;OK\x1b\\", "K"},
        {"\x1b_Gi=31;ENOTSUPPORTED:no direct transmission\x1b\\", "k"},
        {"\x1b_Gi=7;OK\x1b\\", "k"},  // someone else's image
        {"\x1b_Gi=31,p=2;OK\x1b\\", "K"},
        {"\x1b_Gi=31;OK\x1b\\\x1b[4;480;640t\x1b[?62;4c", "KPS"},
    };
    for (const Case& c : cases) {
        Outcome out = separate(c.bytes);
        EXPECT_EQ(out.replies, c.replies) << c.bytes + 1;
        EXPECT_EQ(out.typed, "") << c.bytes + 1;
        EXPECT_FALSE(out.holding) << c.bytes + 1;
    }
}

TEST(ReplySeparator, TextAreaSizeIsHeightThenWidth) {
    Outcome out = separate("\x1b[4;585;720t");
    EXPECT_EQ(out.replies, "P");
    EXPECT_EQ(out.pixel_width, 720);
    EXPECT_EQ(out.pixel_height, 585);
}

TEST(ReplySeparator, KeysAroundRepliesAreKeptInOrder) {
    struct Case {
        std::string bytes, typed, replies;
    } cases[] = {
        {"10 \x1b_Gi=31;OK\x1b\\5\x1b[?62;4c00\r", "10 500\r", "KS"},
        // Cursor keys and function keys look like replies at first.
        {"a\x1b[Ab\x1b[4~c\x1b[?62c", "a\x1b[Ab\x1b[4~c", "D"},
        {"\x1b[1;5A\x1b[4;5~", "\x1b[1;5A\x1b[4;5~", ""},
        // Esc typed right before a reply.
        {"\x1b\x1b[?62;4c", "\x1b", "S"},
        {"\x1b\x1b\x1b_Gi=31;OK\x1b\\", "\x1b\x1b", "K"},
        // Alt with a key, not the start of a graphics reply.
        {"\x1b_x\x1b_G", "\x1b_x", ""},
        // UTF-8 and control bytes are keys.
        {"\xc3\xa9\x03\x7f", "\xc3\xa9\x03\x7f", ""},
        // A graphics reply is printable text to its end.
        {"\x1b_Gi=31;O\rK\x1b\\", "\x1b_Gi=31;O\rK\x1b\\", ""},
        // A size reply has exactly two numbers.
        {"\x1b[4;480t", "\x1b[4;480t", ""},
    };
    for (const Case& c : cases) {
        Outcome out = separate(c.bytes);
        EXPECT_EQ(out.typed, c.typed) << c.bytes;
        EXPECT_EQ(out.replies, c.replies) << c.bytes;
    }
}

TEST(ReplySeparator, HoldsABegunReplyUntilItEnds) {
    ReplySeparator separator;
    std::string typed;
    for (char c : std::string("7\x1b[?62;")) separator.feed((unsigned char)c, typed);
    EXPECT_EQ(typed, "7");
    EXPECT_TRUE(separator.holding());
    std::optional<ProbeReply> reply;
    for (char c : std::string("4c8")) {
        auto r = separator.feed((unsigned char)c, typed);
        if (r) reply = r;
    }
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->sixel);
    EXPECT_EQ(typed, "78");
}

TEST(ReplySeparator, AHeldEscapeIsAKeyWhenNothingFollows) {
    ReplySeparator separator;
    std::string typed;
    separator.feed(0x1b, typed);
    EXPECT_TRUE(separator.holding());
    EXPECT_EQ(typed, "");
    separator.release(typed);
    EXPECT_EQ(typed, "\x1b");
    EXPECT_FALSE(separator.holding());
}

TEST(ReplySeparator, AnEndlessSequenceIsKeys) {
    std::string bytes = "\x1b_G" + std::string(300, 'a');
    Outcome out = separate(bytes);
    EXPECT_EQ(out.typed, bytes);
    EXPECT_FALSE(out.holding);
}

TEST(TmuxPassthrough, DoublesEveryEscape) {
    EXPECT_EQ(tmux_passthrough("\x1b_Ga=q\x1b\\\x1b[c"),
              "\x1bPtmux;\x1b\x1b_Ga=q\x1b\x1b\\\x1b\x1b[c\x1b\\");
}

}  // namespace

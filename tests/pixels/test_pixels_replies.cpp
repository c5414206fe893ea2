// Replies to the start-up queries told apart from keys typed meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/escapes.h"
#include "platform/mouse_reports.h"
#include "platform/probe_replies.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
    std::string typed;
    std::string replies;  // one letter a reply: S sixel, D attributes without sixel,
                          // K kitty OK, k kitty other, P pixel size
    int pixel_width = 0;
    int pixel_height = 0;
    bool holding = false;
};

std::string text_of(const TypedBytes& bytes) {
    std::string text;
    for (const TypedByte& b : bytes) text += static_cast<char>(b.byte);
    return text;
}

// Each chunk comes its pause after the one before; its bytes come a
// millisecond apart, as a terminal writes them.
struct Chunk {
    int pause_ms;
    std::string bytes;
};

Outcome separate(const std::vector<Chunk>& chunks) {
    ReplySeparator separator;
    Outcome out;
    TypedBytes typed;
    Clock::time_point at{};
    for (const Chunk& chunk : chunks) {
        at += std::chrono::milliseconds(chunk.pause_ms);
        // The clock ran out on what was held, as the caller sees it.
        if (const auto due = separator.next_byte_due(); due && *due < at) separator.pause(typed);
        for (unsigned char b : chunk.bytes) {
            at += std::chrono::milliseconds(1);
            std::optional<ProbeReply> reply = separator.feed({b, at}, typed);
            if (!reply) continue;
            switch (reply->kind) {
                case ProbeReply::DEVICE_ATTRIBUTES:
                    out.replies += reply->sixel ? 'S' : 'D';
                    break;
                case ProbeReply::KITTY_GRAPHICS:
                    out.replies += reply->kitty_ok ? 'K' : 'k';
                    break;
                case ProbeReply::TEXT_AREA_PIXELS:
                case ProbeReply::CELL_PIXELS:
                    out.replies += reply->kind == ProbeReply::CELL_PIXELS ? 'C' : 'P';
                    out.pixel_width = reply->pixel_width;
                    out.pixel_height = reply->pixel_height;
                    break;
            }
        }
    }
    out.holding = separator.holding();
    out.typed = text_of(typed);
    return out;
}

Outcome separate(const std::string& bytes) {
    return separate(std::vector<Chunk>{{0, bytes}});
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
        // A terminal that answers twice.
        {"\x1b_Gi=31;OK\x1b\\\x1b_Gi=31;OK\x1b\\\x1b[?62;22c\x1b[?62;22c", "KKDD"},
    };
    for (const Case& c : cases) {
        Outcome out = separate(c.bytes);
        EXPECT_EQ(out.replies, c.replies) << c.bytes + 1;
        EXPECT_EQ(out.typed, "") << c.bytes + 1;
        EXPECT_FALSE(out.holding) << c.bytes + 1;
    }
}

TEST(ReplySeparator, TextAreaAndCellSizesAreHeightThenWidth) {
    Outcome out = separate("\x1b[4;585;720t");
    EXPECT_EQ(out.replies, "P");
    EXPECT_EQ(out.pixel_width, 720);
    EXPECT_EQ(out.pixel_height, 585);
    out = separate("\x1b[6;18;8t");
    EXPECT_EQ(out.replies, "C");
    EXPECT_EQ(out.pixel_width, 8);
    EXPECT_EQ(out.pixel_height, 18);
}

TEST(ReplySeparator, KeysAroundRepliesAreKeptInOrder) {
    struct Case {
        std::string bytes, typed, replies;
    } cases[] = {
        {"10 \x1b_Gi=31;OK\x1b\\5\x1b[?62;4c00\r", "10 500\r", "KS"},
        // Cursor keys and function keys look like replies at first.
        {"a\x1b[Ab\x1b[4~c\x1b[?62c", "a\x1b[Ab\x1b[4~c", "D"},
        {"\x1b[1;5A\x1b[4;5~", "\x1b[1;5A\x1b[4;5~", ""},
        // Page Down, plain and with Ctrl, begins as a cell size reply does.
        {"\x1b[6~\x1b[6;5~x\x1b[6;18;8t", "\x1b[6~\x1b[6;5~x", "C"},
        // Esc typed right before a reply.
        {"\x1b\x1b[?62;4c", "\x1b", "S"},
        {"\x1b\x1b\x1b_Gi=31;OK\x1b\\", "\x1b\x1b", "K"},
        // Alt with a key, not the start of a graphics reply.
        {"\x1b_x", "\x1b_x", ""},
        // UTF-8 and control bytes are keys.
        {"\xc3\xa9\x03\x7f", "\xc3\xa9\x03\x7f", ""},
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
    TypedBytes typed;
    Clock::time_point at{};
    std::optional<ProbeReply> reply;
    for (char c : std::string("7\x1b[?62;")) separator.feed({(unsigned char)c, at}, typed);
    EXPECT_EQ(text_of(typed), "7");
    EXPECT_TRUE(separator.holding());
    EXPECT_EQ(separator.next_byte_due(), at + REPLY_GAP);
    for (char c : std::string("4c8")) {
        auto r = separator.feed({(unsigned char)c, at + REPLY_GAP}, typed);
        if (r) reply = r;
    }
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->sixel);
    EXPECT_EQ(text_of(typed), "78");
    EXPECT_FALSE(separator.next_byte_due());
}

// A begun sequence that pauses is a key where a key could begin so: the
// Esc key itself, and the bytes after the pause are keys on their own.
TEST(ReplySeparator, WhatAKeyCouldBeginIsKeysAfterAPause) {
    for (const std::string start : {"\x1b", "\x1b[", "\x1b_", "\x1b[4"}) {
        Outcome out = separate({{0, start}, {int(REPLY_GAP.count()) + 1, "10 1000\r"}});
        EXPECT_EQ(out.typed, start + "10 1000\r") << start.substr(1);
        EXPECT_EQ(out.replies, "");
        EXPECT_FALSE(out.holding);
    }
    // Waiting out the pause gives the same, with the times they came in.
    ReplySeparator separator;
    TypedBytes typed;
    const Clock::time_point at{};
    separator.feed({0x1b, at}, typed);
    EXPECT_TRUE(separator.holding());
    EXPECT_EQ(text_of(typed), "");
    separator.pause(typed);
    ASSERT_EQ(text_of(typed), "\x1b");
    EXPECT_EQ(typed.front().at, at);
    EXPECT_FALSE(separator.holding());
}

// What only a reply begins with, broken off, paused or overlong, goes to its
// end: the keys after it stay, none of its bytes is typed.
TEST(ReplySeparator, BrokenRepliesGoAndTheKeysAfterThemStay) {
    const std::string endless_graphics = "\x1b_G" + std::string(1 << 20, 'a') + "\x1b\\";
    const std::string endless_attributes = "\x1b[?" + std::string(5000, '1') + "c";
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        std::string typed, replies;
    } cases[] = {
        {"graphics reply never ended", {{0, "\x1b_Gi=31;O"}, {100, "10 1000\r"}}, "10 1000\r", ""},
        {"attributes never ended", {{0, "\x1b[?6"}, {100, "10 1000\r"}}, "10 1000\r", ""},
        {"size never ended", {{0, "\x1b[4;480;"}, {100, "1"}}, "1", ""},
        {"graphics reply broken by a control", {{0, "\x1b_Gi=31;O\rK"}}, "\rK", ""},
        {"attributes broken by a letter", {{0, "\x1b[?62;x5"}}, "x5", ""},
        {"a reply after a broken one", {{0, "\x1b_Gi=31;O\x1b[?62;4c7"}}, "7", "S"},
        {"a megabyte of graphics reply", {{0, endless_graphics + "10 1000\r"}}, "10 1000\r", ""},
        {"endless attributes", {{0, endless_attributes + "5"}}, "5", ""},
        {"Esc behind a broken graphics reply",
         {{0, "\x1b_Gi=31;O\x1b"}, {100, "1"}},
         "\x1b"
         "1",
         ""},
        {"Esc behind an overlong graphics reply",
         {{0, "\x1b_G" + std::string(300, 'a') + "\x1b"}, {100, "1"}},
         "\x1b"
         "1",
         ""},
    };
    for (const Case& c : cases) {
        Outcome out = separate(c.chunks);
        EXPECT_EQ(out.typed, c.typed) << c.what;
        EXPECT_EQ(out.replies, c.replies) << c.what;
    }
}

// A reply that comes slower than a key's sequence is no reply: its Esc
// alone is the Esc key, the rest shows as typed text.
TEST(ReplySeparator, ADribbledReplyIsKeys) {
    const std::string reply = "\x1b[?62;4c";
    std::vector<Chunk> chunks;
    for (const char c : reply) chunks.push_back({120, std::string(1, c)});
    Outcome out = separate(chunks);
    EXPECT_EQ(out.typed, reply);
    EXPECT_EQ(out.replies, "");
}

TEST(TmuxPassthrough, DoublesEveryEscape) {
    EXPECT_EQ(tmux_passthrough("\x1b_Ga=q\x1b\\\x1b[c"),
              "\x1bPtmux;\x1b\x1b_Ga=q\x1b\x1b\\\x1b\x1b[c\x1b\\");
}

// Mouse reports in both forms are told from keys by their form alone; a
// begun one is partial until its end, and anything else is no report.
TEST(MouseReports, AreToldFromKeys) {
    struct Case {
        std::string bytes;
        MouseMatch match;
        int column = 0;
        int row = 0;
    };
    const Case cases[] = {
        {"\x1b[<35;12;7M", MouseMatch::COMPLETE, 12, 7},
        {"\x1b[<0;1;1m", MouseMatch::COMPLETE, 1, 1},         // a release
        {"\x1b[<64;300;99M", MouseMatch::COMPLETE, 300, 99},  // the wheel
        {std::string("\x1b[M") + char(32 + 3) + char(32 + 5) + char(32 + 9), MouseMatch::COMPLETE,
         5, 9},
        {"\x1b", MouseMatch::PARTIAL},
        {"\x1b[", MouseMatch::PARTIAL},
        {"\x1b[<", MouseMatch::PARTIAL},
        {"\x1b[<35;12", MouseMatch::PARTIAL},
        {"\x1b[<35;12;", MouseMatch::PARTIAL},
        {"\x1b[M#", MouseMatch::PARTIAL},
        {"\x1b[A", MouseMatch::NONE},  // the cursor key
        {"\x1b[I", MouseMatch::NONE},  // a focus report
        {"\x1b[<35;12;7", MouseMatch::PARTIAL},
        {"\x1b[<35;12;7;1M", MouseMatch::NONE},
        {"\x1b[<35;;7M", MouseMatch::NONE},
        {"\x1b[<35;0;7M", MouseMatch::NONE},
        {"\x1b[<35;12;7Mx", MouseMatch::NONE},
        {"\x1b[<123456;1;1M", MouseMatch::NONE},
        {"x", MouseMatch::NONE},
    };
    for (const Case& c : cases) {
        MouseReport report;
        EXPECT_EQ(match_mouse_report(c.bytes, report), c.match) << c.bytes.substr(1);
        if (c.match == MouseMatch::COMPLETE) {
            EXPECT_EQ(report.column, c.column) << c.bytes.substr(1);
            EXPECT_EQ(report.row, c.row) << c.bytes.substr(1);
        }
    }
}

}  // namespace

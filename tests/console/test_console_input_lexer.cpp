// The one lexer of the terminal's input: answers, reports and keys told apart
// however the bytes fall.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/escapes.h"
#include "platform/input_lexer.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the lexer made, as text: typed bytes as they are, a '~' behind one
// after which a wait found nothing, every other event in braces.
std::string shown(const InputLexer::Events& events) {
    std::string text;
    for (const InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::TYPED:
                text += static_cast<char>(e.typed.byte);
                if (e.typed.gap_after) text += '~';
                break;
            case InputEvent::DEVICE_ATTRIBUTES:
                text += e.sixel ? "{S}" : "{D}";
                break;
            case InputEvent::KITTY_GRAPHICS:
                text += e.kitty_ok ? "{K}" : "{k}";
                break;
            case InputEvent::TEXT_AREA_PIXELS:
            case InputEvent::CELL_PIXELS:
                text += e.kind == InputEvent::CELL_PIXELS ? "{C" : "{P";
                text += std::to_string(e.pixel_width) + "x" + std::to_string(e.pixel_height) + "}";
                break;
            case InputEvent::MOUSE:
                text += "{M" + std::to_string(e.column) + "," + std::to_string(e.row) + "}";
                break;
            case InputEvent::FOCUS:
                text += e.focus_gained ? "{I}" : "{O}";
                break;
        }
    }
    return text;
}

// Each chunk comes its pause after the one before, all its bytes at once.
// The reader waits for the next byte until the lexer says it is due: a
// pause past that is a wait that found nothing.
struct Chunk {
    int pause_ms;
    std::string bytes;
};

struct Lexed {
    std::string events;
};

Lexed lex(const std::vector<Chunk>& chunks, bool expecting = true) {
    InputLexer lexer;
    lexer.expect_sequences(expecting);
    InputLexer::Events events;
    Clock::time_point at{};
    for (const Chunk& chunk : chunks) {
        at += milliseconds(chunk.pause_ms);
        for (auto due = lexer.next_byte_due(); due && *due <= at; due = lexer.next_byte_due())
            lexer.gap(events);
        for (const unsigned char b : chunk.bytes) lexer.feed({b, at}, events);
    }
    Lexed out;
    while (lexer.holding()) lexer.gap(events);
    out.events = shown(events);
    return out;
}

Lexed lex(const std::string& bytes, bool expecting = true) {
    return lex(std::vector<Chunk>{{0, bytes}}, expecting);
}

// The bytes, each its pause after the one before.
std::vector<Chunk> every_byte(const std::string& bytes, int pause_ms, std::size_t from = 0) {
    std::vector<Chunk> chunks{{0, bytes.substr(0, from)}};
    for (std::size_t i = from; i < bytes.size(); ++i)
        chunks.push_back({pause_ms, bytes.substr(i, 1)});
    return chunks;
}

struct Shape {
    const char* what;
    std::string bytes;
    std::string events;
};

const std::string KITTY_OK = "\x1b_Gi=31;OK\x1b\\";

// Every answer and report the terminal sends, and what each says; huge
// numbers say nothing.
const Shape SHAPES[] = {
    {"attributes with sixel", "\x1b[?63;1;2;3;4;6;8;9;15;16;22;29c", "{S}"},
    {"attributes, 4 last", "\x1b[?62;22;4c", "{S}"},
    {"attributes without sixel", "\x1b[?65;1;9c", "{D}"},
    {"4 as the class is no attribute", "\x1b[?4c", "{D}"},
    {"kitty OK", KITTY_OK, "{K}"},
    {"kitty OK with more keys", "\x1b_Gi=31,p=2;OK\x1b\\", "{K}"},
    {"kitty refuses", "\x1b_Gi=31;ENOTSUPPORTED:no direct transmission\x1b\\", "{k}"},
    {"someone else's image", "\x1b_Gi=7;OK\x1b\\", "{k}"},
    {"text area, height first", "\x1b[4;585;720t", "{P720x585}"},
    {"cell", "\x1b[6;18;8t", "{C8x18}"},
    {"text area at the largest", "\x1b[4;65535;65535t", "{P65535x65535}"},
    {"text area beyond", "\x1b[4;2000000000;2000000000t", "{P0x0}"},
    {"text area, one number beyond", "\x1b[4;480;65536t", "{P0x0}"},
    {"text area of nothing", "\x1b[4;0;720t", "{P0x0}"},
    {"mouse move", "\x1b[<35;12;7M", "{M12,7}"},
    {"mouse release", "\x1b[<0;1;1m", "{M1,1}"},
    {"wheel far right", "\x1b[<64;300;99M", "{M300,99}"},
    {"mouse beyond the grid", "\x1b[<35;99999;7M", ""},
    {"mouse at column 0", "\x1b[<35;0;7M", ""},
    {"older mouse report", std::string("\x1b[M") + char(32 + 3) + char(32 + 5) + char(32 + 9),
     "{M5,9}"},
    {"focus gained", "\x1b[I", "{I}"},
    {"focus lost", "\x1b[O", "{O}"},
    {"attributes with a letter", "\x1b[?62;x", ""},
    {"mouse report with an empty number", "\x1b[<35;;7M", ""},
    {"mouse report with four numbers", "\x1b[<35;12;7;1M", ""},
    {"a megabyte of graphics answer", "\x1b_G" + std::string(1 << 20, 'a') + "\x1b\\", ""},
    {"endless attributes", "\x1b[?" + std::string(5000, '1') + "c", ""},
    {"endless mouse report", "\x1b[<" + std::string(5000, '1') + "M", ""},
};

// Each shape whole, split at every byte, a byte every 50 ms while one is
// expected, doubled and set among keys: the same events, and no byte of it
// typed. Behind it, the keys go on as typed.
TEST(InputLexer, EveryShapeIsItsEventHoweverItFalls) {
    for (const Shape& s : SHAPES) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(lex(s.bytes).events, s.events);
        EXPECT_EQ(lex(s.bytes, false).events, s.events) << "with nothing expected";
        EXPECT_EQ(lex(s.bytes + s.bytes).events, s.events + s.events);
        EXPECT_EQ(lex("10 " + s.bytes + "5\x1b[A").events, "10 " + s.events + "5\x1b[A");
        if (s.bytes.size() > 100) continue;
        EXPECT_EQ(lex(every_byte(s.bytes, 20)).events, s.events) << "split at every byte";
        EXPECT_EQ(lex(every_byte(s.bytes + "7", 50)).events, s.events + "7") << "50 ms a byte";
        // Cut anywhere, by as long as a link may hold it: whole again.
        for (std::size_t cut = 1; cut < s.bytes.size(); ++cut) {
            const std::vector<Chunk> chunks = {{0, s.bytes.substr(0, cut)},
                                               {200, s.bytes.substr(cut) + "q"}};
            EXPECT_EQ(lex(chunks).events, s.events + "q") << "cut after " << cut;
        }
    }
}

// Answers and reports back to back and among keys, in one go and a byte at
// a time.
TEST(InputLexer, AnswersReportsAndKeysInterleaved) {
    std::string bytes, events;
    for (const Shape& s : SHAPES) {
        if (s.bytes.size() > 100) continue;
        bytes += s.bytes + "\x1b[Ax";
        events += s.events + "\x1b[Ax";
    }
    bytes += "\x1b";
    events += "\x1b~";
    EXPECT_EQ(lex(bytes).events, events);
    EXPECT_EQ(lex(every_byte(bytes, 10)).events, events);
}

// Keys whose sequences begin as an answer's or a report's do are keys.
TEST(InputLexer, KeysThatBeginLikeAnswersAreKeys) {
    const char* const keys[] = {"\x1b[A",       "\x1b[1;5A",    "\x1b[4~", "\x1b[4;5~",
                                "\x1b[6~",      "\x1b[6;5~",    "\x1bOP",  "\x1b[[A",
                                "\x1b_x",       "\x1bx",        "\x1b[Z",  "\x1b[4;480t",
                                "\xc3\xa9\x7f", "\x1b[27;5;13~"};
    for (const char* k : keys) {
        EXPECT_EQ(lex(k).events, k) << k + 1;
        EXPECT_EQ(lex(every_byte(k, 10)).events, k) << k + 1;
    }
    EXPECT_EQ(lex("\x1b\x1b[?62;4c").events, "\x1b{S}");
    EXPECT_EQ(lex("\x1b\x1b\x1b_Gi=31;OK\x1b\\").events, "\x1b\x1b{K}");
}

// A begun sequence that a key could begin, then a wait that found nothing:
// keys, the last marked, and what comes after is keys of its own. While
// nothing is expected that wait is a key's; while an answer or a report may
// come, a slow link's.
TEST(InputLexer, AGapEndsWhatAKeyCouldBegin) {
    for (const std::string start : {"\x1b", "\x1b[", "\x1b_", "\x1b[4", "\x1b[6;18"}) {
        SCOPED_TRACE(start.substr(1));
        EXPECT_EQ(lex({{0, start}, {40, "10"}}, false).events, start + "~10");
        EXPECT_EQ(lex({{0, start}, {300, "10"}}, true).events, start + "~10");
    }
    // Expected, the Esc key with a key behind it, and an answer that
    // came apart after its Esc, are told apart by what came.
    EXPECT_EQ(lex({{0, "\x1b"}, {100, "1"}}).events, "\x1b~1");
    EXPECT_EQ(lex({{0, "\x1b"}, {100, "["}, {100, "A"}}).events, "\x1b~[~A");
    EXPECT_EQ(lex({{0, "\x1b"}, {100, "[?62;4c"}}).events, "{S}");
    EXPECT_EQ(lex({{0, "\x1b["}, {200, "<35;12;7M"}}).events, "{M12,7}");
    InputLexer lexer;
    InputLexer::Events events;
    const Clock::time_point at{};
    lexer.feed({0x1b, at}, events);
    EXPECT_EQ(lexer.next_byte_due(), at + SEQUENCE_GAP);
    lexer.expect_sequences(true);
    lexer.gap(events);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(lexer.next_byte_due(), at + SLOW_SEQUENCE_GAP);
    lexer.gap(events);
    ASSERT_EQ(shown(events), "\x1b~");
    EXPECT_EQ(events[0].typed.at, at);
    EXPECT_FALSE(lexer.holding());
    EXPECT_FALSE(lexer.next_byte_due());
}

// Read late, bytes that came apart are one sequence: only a wait that found
// nothing ends one.
TEST(InputLexer, ByteTimesAloneMakeNoGap) {
    InputLexer lexer;
    InputLexer::Events events;
    Clock::time_point at{};
    for (const unsigned char b : std::string("\x1b[?62;4c")) {
        lexer.feed({b, at}, events);
        at += milliseconds(500);
    }
    EXPECT_EQ(shown(events), "{S}");
}

// What only an answer begins, broken off, cut by a gap or overlong, goes to
// its end: none of it is typed, and the keys after it are.
TEST(InputLexer, BrokenAnswersGoAndTheKeysAfterThemStay) {
    const std::string overlong = "\x1b_G" + std::string(300, 'a');
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        std::string events;
    } cases[] = {
        {"graphics answer never ended", {{0, "\x1b_Gi=31;O"}, {300, "10 1000\r"}}, "10 1000\r"},
        {"attributes never ended", {{0, "\x1b[?6"}, {300, "10 1000\r"}}, "10 1000\r"},
        {"size never ended", {{0, "\x1b[4;480;"}, {300, "1"}}, "1"},
        {"mouse report never ended", {{0, "\x1b[<35;12"}, {300, "q"}}, "q"},
        {"graphics answer broken by a control", {{0, "\x1b_Gi=31;O\rK"}}, "\rK"},
        {"attributes broken by a letter", {{0, "\x1b[?62;x5"}}, "5"},
        {"attributes broken by a control", {{0, "\x1b[?62;\r5"}}, "\r5"},
        {"an answer after a broken one", {{0, "\x1b_Gi=31;O\x1b[?62;4c7"}}, "{S}7"},
        {"Esc behind a broken graphics answer", {{0, "\x1b_Gi=31;O\x1b"}, {300, "1"}}, "\x1b~1"},
        {"Esc behind an overlong graphics answer", {{0, overlong + "\x1b"}, {300, "1"}}, "\x1b~1"},
        {"an answer behind an overlong one", {{0, overlong + "\x1b\\\x1b[?62c"}}, "{D}"},
    };
    for (const Case& c : cases) EXPECT_EQ(lex(c.chunks).events, c.events) << c.what;
}

// Where nothing is expected, an answer slower than a key's sequence is
// keys: its Esc alone is the Esc key. Once only an answer can be what came,
// it may be slow.
TEST(InputLexer, ASlowAnswerNobodyWaitsForIsKeysUntilOnlyAnAnswerFits) {
    EXPECT_EQ(lex(every_byte("\x1b[?62;4c", 50), false).events, "\x1b~[?62;4c");
    EXPECT_EQ(lex(every_byte("\x1b[?62;4c", 100, 3), false).events, "{S}");
    EXPECT_EQ(lex(every_byte("\x1b[<35;12;7M", 100, 3), false).events, "{M12,7}");
}

TEST(TmuxPassthrough, DoublesEveryEscape) {
    EXPECT_EQ(tmux_passthrough("\x1b_Ga=q\x1b\\\x1b[c"),
              "\x1bPtmux;\x1b\x1b_Ga=q\x1b\x1b\\\x1b\x1b[c\x1b\\");
}

}  // namespace

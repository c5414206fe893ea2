// The input lexer: any byte stream, with waits that found nothing anywhere,
// gives back as typed only bytes it was fed, in order and with the time
// each came in, holds nothing once a gap has passed, lets a stream without
// Esc through untouched and keeps every number it hands on within bounds;
// whole answers and reports set among keys, Esc keys and cursor keys are
// each recognised, and exactly the keys are left.
#include <chrono>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/input_lexer.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// In the raw part, 0xFF (never sent by a UTF-8 terminal) stands for a wait
// that found nothing, 0xFE for a short pause, 0xFD turns the expecting of
// answers on or off.
constexpr std::uint8_t GAP = 0xFF;
constexpr std::uint8_t SHORT_PAUSE = 0xFE;
constexpr std::uint8_t EXPECTING = 0xFD;

class Feeder {
  public:
    void pause(milliseconds length) {
        at_ += length;
        if (const auto due = lexer_.next_byte_due(); due && *due <= at_) lexer_.gap(events_);
    }
    void gap() {
        if (const auto due = lexer_.next_byte_due()) at_ = std::max(at_, *due);
        lexer_.gap(events_);
    }
    // Waits that found nothing until nothing is held.
    void over() {
        while (lexer_.holding()) gap();
    }
    void expect(bool expecting) { lexer_.expect_sequences(expecting); }
    void feed(std::uint8_t byte) {
        at_ += milliseconds(1);
        fed_.push_back({byte, at_});
        lexer_.feed({byte, at_}, events_);
    }
    void feed(const char* bytes) {
        for (const char* c = bytes; *c; ++c) feed(static_cast<std::uint8_t>(*c));
    }
    // The end: a gap, after which nothing may be held. Typed bytes and the
    // letters of the other events.
    std::pair<std::string, std::string> finish() {
        over();
        FUZZ_CHECK(!lexer_.holding());
        FUZZ_CHECK(!lexer_.next_byte_due());
        std::string typed, others;
        std::size_t next = 0;
        for (const InputEvent& e : events_) {
            switch (e.kind) {
                case InputEvent::TYPED:
                    // Every byte given back was fed, at the time it came, in
                    // order.
                    while (next < fed_.size() && fed_[next].at != e.typed.at) ++next;
                    FUZZ_CHECK(next < fed_.size() && fed_[next].byte == e.typed.byte);
                    ++next;
                    typed += static_cast<char>(e.typed.byte);
                    break;
                case InputEvent::DEVICE_ATTRIBUTES:
                    others += e.sixel ? 'S' : 'D';
                    break;
                case InputEvent::KITTY_GRAPHICS:
                    others += e.kitty_ok ? 'K' : 'k';
                    break;
                case InputEvent::TEXT_AREA_PIXELS:
                case InputEvent::CELL_PIXELS:
                    FUZZ_CHECK(e.pixel_width >= 0 && e.pixel_width <= int(LARGEST_NUMBER));
                    FUZZ_CHECK(e.pixel_height >= 0 && e.pixel_height <= int(LARGEST_NUMBER));
                    FUZZ_CHECK((e.pixel_width == 0) == (e.pixel_height == 0));
                    others += e.kind == InputEvent::CELL_PIXELS ? 'C' : 'P';
                    break;
                case InputEvent::MOUSE:
                    FUZZ_CHECK(e.column >= 1 && e.column <= int(LARGEST_NUMBER));
                    FUZZ_CHECK(e.row >= 1 && e.row <= int(LARGEST_NUMBER));
                    others += 'M';
                    break;
                case InputEvent::FOCUS:
                    others += e.focus_gained ? 'I' : 'O';
                    break;
            }
        }
        return {typed, others};
    }

  private:
    InputLexer lexer_;
    InputLexer::Events events_;
    Clock::time_point at_{};
    std::vector<TypedByte> fed_;
};

void raw_stream(const std::uint8_t* data, std::size_t size) {
    Feeder feeder;
    std::string plain;
    bool escape = false;
    bool expecting = false;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == GAP) {
            feeder.gap();
        } else if (data[i] == SHORT_PAUSE) {
            feeder.pause(SEQUENCE_GAP / 3);
        } else if (data[i] == EXPECTING) {
            expecting = !expecting;
            feeder.expect(expecting);
        } else {
            feeder.feed(data[i]);
            plain += static_cast<char>(data[i]);
            escape = escape || data[i] == 0x1b;
        }
    }
    const auto [typed, others] = feeder.finish();
    if (!escape) {
        FUZZ_CHECK(typed == plain);
        FUZZ_CHECK(others.empty());
    }
}

struct Known {
    const char* bytes;
    char letter;
};

const Known SEQUENCES[] = {
    {"\x1b[?62;4c", 'S'},
    {"\x1b[?63;1;2;3;4;6;8;9;15;16;22;29c", 'S'},
    {"\x1b[?1;2c", 'D'},
    {"\x1b_Gi=31;OK\x1b\\", 'K'},
    {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\", 'k'},
    {"\x1b[4;480;640t", 'P'},
    {"\x1b[6;18;9t", 'C'},
    {"\x1b[<35;12;7M", 'M'},
    {"\x1b[M#%)", 'M'},
    {"\x1b[I", 'I'},
    {"\x1b[O", 'O'},
};
const char* const KEY_SEQUENCES[] = {"\x1b[A", "\x1b[1;5A", "\x1b[4~", "\x1bOP", "\x1b[6;5~"};

// Answers, reports, keys and key sequences in the order the data picks them,
// each answer whole; an Esc key alone is followed by gaps until it is over.
void structured_stream(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    Feeder feeder;
    std::string keys, others;
    while (!in.empty()) {
        const auto pick = in.take<std::uint8_t>();
        switch (pick % 6) {
            case 0: {
                const Known& s = SEQUENCES[(pick / 6) % std::size(SEQUENCES)];
                feeder.feed(s.bytes);
                others += s.letter;
                break;
            }
            case 1: {
                const char* k = KEY_SEQUENCES[(pick / 6) % std::size(KEY_SEQUENCES)];
                feeder.feed(k);
                keys += k;
                break;
            }
            case 2:
                feeder.feed(0x1b);
                feeder.over();
                keys += '\x1b';
                break;
            case 3:
                feeder.pause(milliseconds(pick % 30));
                break;
            case 4:
                feeder.expect(pick & 0x40);
                break;
            default: {
                const auto key = in.take<std::uint8_t>();
                if (key == 0x1b) break;
                feeder.feed(key);
                keys += static_cast<char>(key);
            }
        }
    }
    const auto [typed, got] = feeder.finish();
    FUZZ_CHECK(got == others);
    FUZZ_CHECK(typed == keys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    raw_stream(data, size);
    structured_stream(data, size);
    return 0;
}

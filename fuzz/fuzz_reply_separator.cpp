// The reply separator: any byte stream, with pauses anywhere, gives back
// only bytes it was fed, in order and with the time each came in, holds
// nothing once a pause has passed, and lets a stream without Esc through
// untouched; whole replies set among keys, Esc keys and cursor keys are
// each recognised, and exactly the keys are left.
#include <chrono>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/probe_replies.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// In the raw part, 0xFF (never sent by a UTF-8 terminal) stands for a pause
// longer than a reply may have, 0xFE for a short one.
constexpr std::uint8_t LONG_PAUSE = 0xFF;
constexpr std::uint8_t SHORT_PAUSE = 0xFE;

struct Separated {
    TypedBytes typed;
    std::string replies;  // one letter a reply: D attributes, S with sixel, K, k, P
};

class Feeder {
  public:
    void pause(milliseconds length) {
        at_ += length;
        if (const auto due = separator_.next_byte_due(); due && *due < at_)
            separator_.pause(out_.typed);
    }
    void feed(std::uint8_t byte) {
        at_ += milliseconds(1);
        fed_.push_back({byte, at_});
        if (const std::optional<ProbeReply> reply = separator_.feed({byte, at_}, out_.typed)) {
            switch (reply->kind) {
                case ProbeReply::DEVICE_ATTRIBUTES:
                    out_.replies += reply->sixel ? 'S' : 'D';
                    break;
                case ProbeReply::KITTY_GRAPHICS:
                    out_.replies += reply->kitty_ok ? 'K' : 'k';
                    break;
                case ProbeReply::TEXT_AREA_PIXELS:
                    out_.replies += 'P';
                    break;
                case ProbeReply::CELL_PIXELS:
                    out_.replies += 'C';
                    break;
            }
        }
    }
    // The end: a long pause, after which nothing may be held.
    const Separated& finish() {
        pause(REPLY_GAP + milliseconds(1));
        FUZZ_CHECK(!separator_.holding());
        FUZZ_CHECK(!separator_.next_byte_due());
        // Every byte given back was fed, at the time it came, in order.
        std::size_t next = 0;
        for (const TypedByte& b : out_.typed) {
            while (next < fed_.size() && fed_[next].at != b.at) ++next;
            FUZZ_CHECK(next < fed_.size() && fed_[next].byte == b.byte);
            ++next;
        }
        return out_;
    }

  private:
    ReplySeparator separator_;
    Separated out_;
    Clock::time_point at_{};
    std::vector<TypedByte> fed_;
};

std::string text_of(const TypedBytes& bytes) {
    std::string text;
    for (const TypedByte& b : bytes) text += static_cast<char>(b.byte);
    return text;
}

void raw_stream(const std::uint8_t* data, std::size_t size) {
    Feeder feeder;
    std::string plain;
    bool escape = false;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == LONG_PAUSE) {
            feeder.pause(REPLY_GAP + milliseconds(1));
        } else if (data[i] == SHORT_PAUSE) {
            feeder.pause(REPLY_GAP / 3);
        } else {
            feeder.feed(data[i]);
            plain += static_cast<char>(data[i]);
            escape = escape || data[i] == 0x1b;
        }
    }
    const Separated& out = feeder.finish();
    if (!escape) {
        FUZZ_CHECK(text_of(out.typed) == plain);
        FUZZ_CHECK(out.replies.empty());
    }
}

struct Known {
    const char* bytes;
    char letter;
};

const Known REPLIES[] = {
    {"\x1b[?62;4c", 'S'},
    {"\x1b[?63;1;2;3;4;6;8;9;15;16;22;29c", 'S'},
    {"\x1b[?1;2c", 'D'},
    {"\x1b_Gi=31;OK\x1b\\", 'K'},
    {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\", 'k'},
    {"\x1b[4;480;640t", 'P'},
};
const char* const KEY_SEQUENCES[] = {"\x1b[A", "\x1b[1;5A", "\x1b[4~", "\x1bOP"};

// Replies, keys and key sequences in the order the data picks them, each
// reply whole; an Esc key alone is followed by a pause.
void structured_stream(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    Feeder feeder;
    std::string keys, replies;
    while (!in.empty()) {
        const auto pick = in.take<std::uint8_t>();
        switch (pick % 5) {
            case 0: {
                const Known& r = REPLIES[(pick / 5) % std::size(REPLIES)];
                for (const char* c = r.bytes; *c; ++c) feeder.feed(static_cast<std::uint8_t>(*c));
                replies += r.letter;
                break;
            }
            case 1: {
                const char* k = KEY_SEQUENCES[(pick / 5) % std::size(KEY_SEQUENCES)];
                for (const char* c = k; *c; ++c) feeder.feed(static_cast<std::uint8_t>(*c));
                keys += k;
                break;
            }
            case 2:
                feeder.feed(0x1b);
                feeder.pause(REPLY_GAP + milliseconds(1));
                keys += '\x1b';
                break;
            case 3:
                feeder.pause(milliseconds(pick));
                break;
            default: {
                const auto key = in.take<std::uint8_t>();
                if (key == 0x1b) break;
                feeder.feed(key);
                keys += static_cast<char>(key);
            }
        }
    }
    const Separated& out = feeder.finish();
    FUZZ_CHECK(out.replies == replies);
    FUZZ_CHECK(text_of(out.typed) == keys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    raw_stream(data, size);
    structured_stream(data, size);
    return 0;
}

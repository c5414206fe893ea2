// Telling the terminal's replies to the start-up queries apart from keys
// typed meanwhile. Pure: bytes with the time they came in, typed bytes and
// replies out.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"

// A terminal writes a reply in one go, as it does the sequence of a key: a
// begun reply whose next byte is longer in coming than this is no reply.
inline constexpr std::chrono::milliseconds REPLY_GAP{ESCAPE_TIMEOUT_MS};
// Longer than any reply to our queries.
inline constexpr std::size_t LONGEST_REPLY = 256;

struct ProbeReply {
    enum Kind { DEVICE_ATTRIBUTES, KITTY_GRAPHICS, TEXT_AREA_PIXELS, CELL_PIXELS };
    Kind kind;
    bool sixel = false;     // device attributes: attribute 4 listed
    bool kitty_ok = false;  // kitty graphics: OK to the query with our id
    int pixel_width = 0;    // text area or cell pixels
    int pixel_height = 0;
};

struct TypedByte {
    unsigned char byte;
    std::chrono::steady_clock::time_point at;  // when it came in
};
using TypedBytes = std::deque<TypedByte>;

// The rule for what is not a whole reply: a sequence that only a reply can
// begin with (ESC [ ?, ESC [ 4 ; n ;, ESC [ 6 ; n ;, ESC _ G) but that breaks off, pauses
// longer than REPLY_GAP or runs longer than LONGEST_REPLY is dropped, through
// its end, and the keys after it are kept. A sequence that a key could begin
// with (ESC, ESC [, ESC [ 4, ESC [ 6, ESC _) and that does not go on as a reply is
// keys.
//
// All that telling replies from keys needs is kept here: where the bytes
// held stand in the grammar of the replies, and whether a reply is owed.
class ReplySeparator {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Queries went out: the reply that ends them is owed until it is in or
    // latest passed. Replies are told apart from keys whenever they come.
    void expect(TimePoint latest) {
        fence_owed_ = true;
        latest_ = latest;
    }
    void fence_in() { fence_owed_ = false; }
    bool owed(TimePoint now) const { return fence_owed_ && now < latest_; }
    TimePoint latest() const { return latest_; }
    // Before the latest time of the replies, a byte waiting may be one.
    bool replies_due(TimePoint now) const { return now < latest_; }

    // Takes the next byte from the terminal. Bytes that are not part of a
    // reply are appended to typed, in the order they came, with the time
    // they came; a byte that may start or continue a reply is held until
    // the reply is complete or proves to be none. Each byte moves the
    // grammar on by one step: what is held is never read again until it is
    // whole.
    std::optional<ProbeReply> feed(TypedByte byte, TypedBytes& typed);

    // The time by which the next byte must come for what is held to go on;
    // none while nothing is held.
    std::optional<TimePoint> next_byte_due() const;

    // No byte came by next_byte_due(): what is held was keys, or goes as
    // the rest of a broken reply.
    void pause(TypedBytes& typed);

    bool holding() const { return at_ != At::NOTHING; }

    // Ctrl-Break empties the input: what is held goes too.
    void drop_held() {
        held_.clear();
        at_ = At::NOTHING;
    }

  private:
    // Where the bytes held stand: the sequence so far, or, past a broken
    // reply that ran too long, the part of it still to be dropped.
    enum class At {
        NOTHING,
        ESC,              // ESC
        CSI,              // ESC [
        ATTRIBUTES,       // ESC [ ? digits and separators
        TEXT_AREA_4,      // ESC [ 4, or ESC [ 6 for a cell
        TEXT_AREA,        // ESC [ 4 ; (or 6 ;) and numbers
        APC,              // ESC _
        GRAPHICS,         // ESC _ G and printable text
        GRAPHICS_ESC,     // and an ESC that may end it
        DROP_PARAMETERS,  // an overlong reply's digits and separators, up to drop_final_
        DROP_STRING,      // an overlong graphics reply's text
        DROP_STRING_ESC,  // and an ESC that may end it
    };
    bool only_a_reply() const;
    void hold(TypedByte byte, At at);
    // What is held is no reply: each byte of it goes as keys, or with the
    // reply it broke off.
    void give_up(TypedBytes& typed);
    // The byte did not go on with what is held, which was a key's or a
    // broken reply's; the byte starts afresh.
    void not_going_on(TypedByte byte, TypedBytes& typed);
    ProbeReply whole_reply();

    At at_ = At::NOTHING;
    TypedBytes held_;
    int separators_ = 0;   // in the text area size after its 4
    bool digits_ = false;  // in the text area size's number being read
    char drop_final_ = 0;  // the byte that ends the parameters dropped
    TimePoint last_at_{};  // when the last byte held or dropped came
    bool fence_owed_ = false;
    TimePoint latest_{};
};

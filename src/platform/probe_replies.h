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
class ReplySeparator {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Takes the next byte from the terminal. Bytes that are not part of a
    // reply are appended to typed, in the order they came, with the time
    // they came; a byte that may start or continue a reply is held until
    // the reply is complete or proves to be none.
    std::optional<ProbeReply> feed(TypedByte byte, TypedBytes& typed);

    // The time by which the next byte must come for what is held to go on;
    // none while nothing is held.
    std::optional<TimePoint> next_byte_due() const;

    // No byte came by next_byte_due(): what is held was keys, or goes as
    // the rest of a broken reply.
    void pause(TypedBytes& typed);

    bool holding() const { return !held_.empty() || discarding_ != Discard::NONE; }

  private:
    enum class Match { PARTIAL, COMPLETE, NONE };
    enum class Discard { NONE, PARAMETERS, STRING, STRING_ESCAPE };
    static Match match(std::string_view s);
    static bool only_a_reply(std::string_view s);

    // Bytes from the first ESC on are held, those before it are keys.
    void restart(TypedBytes rest, TypedBytes& typed);
    std::string held_text() const;
    bool discarded(unsigned char byte);

    TypedBytes held_;
    Discard discarding_ = Discard::NONE;
    char discard_final_ = 0;  // the byte that ends the parameters dropped
    TimePoint last_at_{};     // when the last byte held or dropped came
};

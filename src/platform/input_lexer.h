// Every byte the terminal sends, told apart: a typed byte, an answer to a
// question the program asked, a mouse report or a focus report. Pure: bytes
// with the time each was read in, events out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// A terminal writes a sequence in one go, an answer or a report as it does
// the sequence of a key: a begun sequence whose next byte does not come
// within this, by the time the last one came, is over. So is the Esc key.
inline constexpr std::chrono::milliseconds SEQUENCE_GAP{30};
// Once only an answer or a report can be what came, the next byte of it may
// come later: a slow link hands a stream of reports on in parts. While an
// answer or a report may come, a sequence that a key could begin is held
// this long too, past a gap of SEQUENCE_GAP, in case it goes on as one;
// where it does not, it was keys with that gap after them. One that broke
// off is over when nothing came for this long.
inline constexpr std::chrono::milliseconds SLOW_SEQUENCE_GAP{250};
// Longer than any answer to our questions.
inline constexpr std::size_t LONGEST_SEQUENCE = 256;
// The largest number an answer or a report may hold: the pty's own fields
// for cells and pixels have 16 bits. Beyond it, what came says nothing.
inline constexpr std::uint32_t LARGEST_NUMBER = 65535;

struct TypedByte {
    unsigned char byte;
    std::chrono::steady_clock::time_point at;  // when it was read
    // A wait for the byte after it found nothing: whatever the byte began
    // is over.
    bool gap_after = false;
};

struct InputEvent {
    enum Kind {
        TYPED,
        DEVICE_ATTRIBUTES,  // the answer that comes last
        KITTY_GRAPHICS,
        TEXT_AREA_PIXELS,
        CELL_PIXELS,
        MOUSE,
        FOCUS,
    };
    Kind kind = TYPED;
    TypedByte typed{};      // TYPED
    bool sixel = false;     // device attributes: attribute 4 listed
    bool kitty_ok = false;  // kitty graphics: OK to the query with our id
    // The text area's or a cell's pixels; 0 when the answer said nothing
    // usable (a 0, a number beyond LARGEST_NUMBER).
    int pixel_width = 0;
    int pixel_height = 0;
    // The cell the pointer is over, counted from 1 as the terminal counts.
    int column = 0;
    int row = 0;
    bool focus_gained = false;  // FOCUS: gained, else lost
};

// The grammar. Only an answer or a report begins so: ESC [ ? (device
// attributes), ESC [ 4 ; n ; and ESC [ 6 ; n ; (the text area's and a cell's
// pixels), ESC _ G (kitty graphics), ESC [ < (a mouse report), ESC [ M and
// three bytes (the older mouse report), ESC [ I and ESC [ O (the focus
// gained and lost). Such a sequence that breaks off, is cut by a gap of
// SLOW_SEQUENCE_GAP or runs longer than LONGEST_SEQUENCE is dropped through
// its end (a control sequence's final byte), and the keys after it are
// kept. A sequence that a key could begin with (ESC, ESC [,
// ESC [ 4, ESC [ 6 ;, ESC _) and that does not go on as an answer is keys.
class InputLexer {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Events = std::vector<InputEvent>;

    // Takes the next byte from the terminal and appends what it completes:
    // typed bytes in the order they came, with the time each came; a byte
    // that may begin or go on with an answer or a report is held until the
    // sequence is whole or proves to be none. Each byte moves the grammar on
    // by one step.
    void feed(TypedByte byte, Events& out);

    // The time by which the next byte must come for what is held to go on;
    // none while nothing is held.
    std::optional<TimePoint> next_byte_due() const;

    // A wait for the next byte, until next_byte_due(), found nothing: what
    // is held was keys, the last of them marked so, or goes as the rest of
    // a broken answer; or, while sequences are expected, the gap is marked
    // and what is held waits on for the slow link.
    void gap(Events& out);

    bool holding() const { return at_ != At::NOTHING; }

    // While an answer may come or reports were asked for, every begun
    // sequence is given SLOW_SEQUENCE_GAP to go on as one: an Esc key alone
    // is then known for one a little later.
    void expect_sequences(bool expected) { patient_ = expected; }

    // Ctrl-Break empties the input: what is held goes too.
    void drop_held() {
        held_.clear();
        at_ = At::NOTHING;
        key_gap_ = false;
    }

  private:
    // Where the bytes held stand: the sequence so far, or, past a broken
    // answer that ran too long, the part of it still to be dropped.
    enum class At {
        NOTHING,
        ESC,              // ESC
        CSI,              // ESC [
        ATTRIBUTES,       // ESC [ ? digits and separators
        SIZE_KIND,        // ESC [ 4, or ESC [ 6 for a cell
        SIZE,             // ESC [ 4 ; (or 6 ;) and numbers
        SGR_MOUSE,        // ESC [ < and numbers
        X10_MOUSE,        // ESC [ M and up to two bytes
        APC,              // ESC _
        GRAPHICS,         // ESC _ G and printable text
        GRAPHICS_ESC,     // and an ESC that may end it
        DROP_CSI,         // a broken or overlong control sequence, to its final
        DROP_STRING,      // an overlong graphics answer's text
        DROP_STRING_ESC,  // and an ESC that may end it
    };
    bool only_answer() const;
    bool dropping() const;
    void hold(TypedByte byte, At at);
    void held_as_typed(Events& out, bool gap_after);
    // The byte did not go on with what is held, which was a key's or a
    // broken answer's; the byte starts afresh.
    void not_going_on(TypedByte byte, Events& out);
    void complete(InputEvent event, Events& out);
    // A byte that does not fit the answer or report held: a control
    // sequence that goes on is dropped through its final byte.
    void broken_control_sequence(TypedByte byte, Events& out);
    // A number's digit; a number beyond LARGEST_NUMBER stays just beyond.
    void number_digit(unsigned char digit);
    // The separator after a number: false where the sequence has no room
    // for another.
    bool number_separator(int most);
    InputEvent kitty_answer() const;

    At at_ = At::NOTHING;
    std::deque<TypedByte> held_;
    // The numbers so far, each at most LARGEST_NUMBER + 1 (beyond).
    std::uint32_t numbers_[3] = {};
    int separators_ = 0;
    bool digits_ = false;  // in the number being read
    bool sixel_ = false;   // device attributes: 4 after the class
    TimePoint last_at_{};  // when the last byte held or dropped came
    bool patient_ = false;
    bool key_gap_ = false;  // a gap of SEQUENCE_GAP behind the last byte held
};

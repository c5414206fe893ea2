#include "platform/input_lexer.h"

#include <string>
#include <string_view>

#include "platform/escapes.h"

namespace {

constexpr unsigned char ESC = 0x1b;

bool is_digit(unsigned char b) {
    return b >= '0' && b <= '9';
}

bool is_printable(unsigned char b) {
    return b >= 0x20 && b <= 0x7e;
}

int usable(std::uint32_t n) {
    return n >= 1 && n <= LARGEST_NUMBER ? static_cast<int>(n) : 0;
}

}  // namespace

// No key sends these: device attributes, the sizes from their second number
// on, a graphics answer, a mouse report.
bool InputLexer::only_answer() const {
    switch (at_) {
        case At::ATTRIBUTES:
        case At::GRAPHICS:
        case At::GRAPHICS_ESC:
        case At::SGR_MOUSE:
        case At::X10_MOUSE:
            return true;
        case At::SIZE:
            return separators_ == 2;
        default:
            return false;
    }
}

bool InputLexer::dropping() const {
    return at_ == At::DROP_CSI || at_ == At::DROP_STRING || at_ == At::DROP_STRING_ESC;
}

void InputLexer::hold(TypedByte byte, At at) {
    held_.push_back(byte);
    last_at_ = byte.at;
    at_ = at;
    key_gap_ = false;
}

void InputLexer::held_as_typed(Events& out, bool gap_after) {
    for (const TypedByte& b : held_) out.push_back({.kind = InputEvent::TYPED, .typed = b});
    if (gap_after && !out.empty() && !held_.empty()) out.back().typed.gap_after = true;
    held_.clear();
    at_ = At::NOTHING;
}

void InputLexer::gap(Events& out) {
    if (!holding()) return;
    if (patient_ && !key_gap_ && !only_answer() && !dropping()) {
        held_.back().gap_after = true;
        key_gap_ = true;
        return;
    }
    if (at_ == At::GRAPHICS_ESC || at_ == At::DROP_STRING_ESC) {
        // An Esc alone behind a broken graphics answer is the Esc key.
        held_.assign(1, {ESC, last_at_});
    } else if (only_answer() || dropping()) {
        held_.clear();
    }
    held_as_typed(out, true);
}

void InputLexer::not_going_on(TypedByte byte, Events& out) {
    // A broken answer's ESC that broke it off may begin the next sequence.
    const bool esc_kept = at_ == At::GRAPHICS_ESC || at_ == At::DROP_STRING_ESC;
    if (only_answer() || at_ == At::DROP_STRING_ESC) held_.clear();
    held_as_typed(out, false);
    if (esc_kept) {
        hold({ESC, last_at_}, At::ESC);
        feed(byte, out);
        return;
    }
    if (byte.byte == ESC) {
        hold(byte, At::ESC);
    } else {
        out.push_back({.kind = InputEvent::TYPED, .typed = byte});
    }
}

void InputLexer::complete(InputEvent event, Events& out) {
    held_.clear();
    key_gap_ = false;
    at_ = At::NOTHING;
    out.push_back(event);
}

void InputLexer::broken_control_sequence(TypedByte byte, Events& out) {
    const unsigned char b = byte.byte;
    if (!only_answer() || b < 0x20 || b > 0x7e) return not_going_on(byte, out);
    held_.clear();
    at_ = b <= 0x3f ? At::DROP_CSI : At::NOTHING;
    last_at_ = byte.at;
}

void InputLexer::number_digit(unsigned char digit) {
    std::uint32_t& n = numbers_[separators_ < 3 ? separators_ : 2];
    n = n * 10 + (digit - '0');
    if (n > LARGEST_NUMBER) n = LARGEST_NUMBER + 1;
    digits_ = true;
}

bool InputLexer::number_separator(int most) {
    if (!digits_ || separators_ >= most) return false;
    ++separators_;
    numbers_[separators_] = 0;
    digits_ = false;
    return true;
}

// The body between ESC _ G and ESC backslash: keys, a semicolon and a
// message.
InputEvent InputLexer::kitty_answer() const {
    std::string body;
    for (std::size_t i = 3; i + 2 < held_.size(); ++i) body += static_cast<char>(held_[i].byte);
    InputEvent answer{.kind = InputEvent::KITTY_GRAPHICS};
    const std::size_t semicolon = body.find(';');
    if (semicolon == std::string::npos) return answer;
    std::string_view keys = std::string_view(body).substr(0, semicolon);
    bool ours = false;
    while (!keys.empty()) {
        const std::size_t comma = keys.find(',');
        if (keys.substr(0, comma) == "i=" + std::to_string(KITTY_QUERY_ID)) ours = true;
        if (comma == std::string_view::npos) break;
        keys.remove_prefix(comma + 1);
    }
    answer.kitty_ok = ours && body.substr(semicolon + 1) == "OK";
    return answer;
}

void InputLexer::feed(TypedByte byte, Events& out) {
    byte.gap_after = false;
    const unsigned char b = byte.byte;
    const bool digit = is_digit(b);
    // Held as the next step of a key's sequence or of an answer; an answer
    // longer than any is dropped to its end.
    auto going_on = [&](At at) {
        hold(byte, at);
        if (held_.size() <= LONGEST_SEQUENCE || !only_answer()) return;
        if (at_ == At::GRAPHICS || at_ == At::GRAPHICS_ESC)
            at_ = at_ == At::GRAPHICS_ESC ? At::DROP_STRING_ESC : At::DROP_STRING;
        else
            at_ = At::DROP_CSI;
        held_.clear();
    };
    auto dropped = [&](At next) {
        at_ = next;
        last_at_ = byte.at;
    };
    switch (at_) {
        case At::NOTHING:
            if (b == ESC) return going_on(At::ESC);
            out.push_back({.kind = InputEvent::TYPED, .typed = byte});
            return;
        case At::ESC:
            if (b == '[') return going_on(At::CSI);
            if (b == '_') return going_on(At::APC);
            return not_going_on(byte, out);
        case At::CSI:
            numbers_[0] = numbers_[1] = numbers_[2] = 0;
            separators_ = 0;
            digits_ = false;
            sixel_ = false;
            if (b == '?') return going_on(At::ATTRIBUTES);
            if (b == '<') return going_on(At::SGR_MOUSE);
            if (b == 'M') return going_on(At::X10_MOUSE);
            if (b == 'I' || b == 'O')
                return complete({.kind = InputEvent::FOCUS, .focus_gained = b == 'I'}, out);
            // The text area's size, or a cell's: the same but for the number.
            if (b == '4' || b == '6') return going_on(At::SIZE_KIND);
            return not_going_on(byte, out);
        case At::ATTRIBUTES:
            if (digit || b == ';' || b == 'c') {
                // The first number is the terminal's class; the attributes
                // follow it.
                if (!digit && separators_ > 0 && digits_ && numbers_[1] == 4) sixel_ = true;
                if (b == 'c')
                    return complete({.kind = InputEvent::DEVICE_ATTRIBUTES, .sixel = sixel_}, out);
                if (digit) {
                    number_digit(b);
                } else {
                    separators_ = 1;
                    numbers_[1] = 0;
                    digits_ = false;
                }
                return going_on(At::ATTRIBUTES);
            }
            return broken_control_sequence(byte, out);
        case At::SIZE_KIND:
            if (b != ';') return not_going_on(byte, out);
            numbers_[0] = held_.back().byte == '6' ? 6 : 4;
            separators_ = 1;
            numbers_[1] = 0;
            return going_on(At::SIZE);
        case At::SIZE:
            if (digit) {
                number_digit(b);
                return going_on(At::SIZE);
            }
            if (b == ';' && number_separator(2)) return going_on(At::SIZE);
            if (b == 't' && separators_ == 2 && digits_) {
                const int height = usable(numbers_[1]);
                const int width = usable(numbers_[2]);
                const bool said = height > 0 && width > 0;
                return complete({.kind = numbers_[0] == 6 ? InputEvent::CELL_PIXELS
                                                          : InputEvent::TEXT_AREA_PIXELS,
                                 .pixel_width = said ? width : 0,
                                 .pixel_height = said ? height : 0},
                                out);
            }
            return broken_control_sequence(byte, out);
        case At::SGR_MOUSE:
            if (digit) {
                number_digit(b);
                return going_on(At::SGR_MOUSE);
            }
            if (b == ';' && number_separator(2)) return going_on(At::SGR_MOUSE);
            if ((b == 'M' || b == 'm') && separators_ == 2 && digits_) {
                const int column = usable(numbers_[1]);
                const int row = usable(numbers_[2]);
                // Beyond the grid: no cell, and still no key.
                if (column == 0 || row == 0 || numbers_[0] > LARGEST_NUMBER) {
                    held_.clear();
                    at_ = At::NOTHING;
                    return;
                }
                return complete({.kind = InputEvent::MOUSE, .column = column, .row = row}, out);
            }
            return broken_control_sequence(byte, out);
        case At::X10_MOUSE:
            // Each byte is its number plus 32; the cell counts from 1.
            if (b < 32) return not_going_on(byte, out);
            if (held_.size() < 5) return going_on(At::X10_MOUSE);
            if (held_[4].byte < 33 || b < 33) {
                held_.clear();
                at_ = At::NOTHING;
                return;
            }
            return complete(
                {.kind = InputEvent::MOUSE, .column = held_[4].byte - 32, .row = b - 32}, out);
        case At::APC:
            if (b == 'G') return going_on(At::GRAPHICS);
            return not_going_on(byte, out);
        case At::GRAPHICS:
            if (b == ESC) return going_on(At::GRAPHICS_ESC);
            if (is_printable(b)) return going_on(At::GRAPHICS);
            return not_going_on(byte, out);
        case At::GRAPHICS_ESC:
            if (b == '\\') {
                held_.push_back(byte);
                return complete(kitty_answer(), out);
            }
            return not_going_on(byte, out);
        case At::DROP_CSI:
            if (b >= 0x20 && b <= 0x3f) return dropped(At::DROP_CSI);
            if (b >= 0x40 && b <= 0x7e) return dropped(At::NOTHING);
            // A broken answer that was dropped ends here; the byte starts
            // afresh.
            at_ = At::NOTHING;
            return feed(byte, out);
        case At::DROP_STRING:
            if (b == ESC) return dropped(At::DROP_STRING_ESC);
            if (is_printable(b)) return dropped(At::DROP_STRING);
            at_ = At::NOTHING;
            return feed(byte, out);
        case At::DROP_STRING_ESC:
            if (b == '\\') return dropped(At::NOTHING);
            return not_going_on(byte, out);
    }
}

std::optional<InputLexer::TimePoint> InputLexer::next_byte_due() const {
    if (!holding()) return std::nullopt;
    const bool slow = key_gap_ || only_answer() || dropping();
    return last_at_ + (slow ? SLOW_SEQUENCE_GAP : SEQUENCE_GAP);
}

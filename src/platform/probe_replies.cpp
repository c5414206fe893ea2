/*
 * Sorts a stream of timed bytes into typed keys and a terminal's replies to queries.
 * ReplySeparator::feed holds bytes that may begin a reply and returns a whole one parsed. When a
 * sequence fails, its bytes go back to typed if they may be a key, and are dropped if they could
 * only be a reply. at_ says how far the sequence has come, held_ keeps its bytes, and last_at_ is
 * the time of the latest one, from which next_byte_due and the gap check in feed are reckoned.
 */
#include "platform/probe_replies.h"

#include <charconv>
#include <vector>

#include "platform/escapes.h"

namespace {

constexpr char ESC = '\x1b';

std::vector<int> numbers(std::string_view list) {
    std::vector<int> out;
    while (true) {
        std::size_t end = list.find(';');
        std::string_view item = list.substr(0, end);
        // An empty or overflowing item stays -1, so positions in the list hold: "62;;4" gives 62,
        // -1, 4.
        int n = -1;
        std::from_chars(item.data(), item.data() + item.size(), n);
        out.push_back(n);
        if (end == std::string_view::npos) return out;
        list.remove_prefix(end + 1);
    }
}

ProbeReply read_device_attributes(std::string_view params) {
    ProbeReply reply{ProbeReply::DEVICE_ATTRIBUTES};
    // Skips the '?'. From "?62;4;22" come 62, 4 and 22, and the 4 in second place sets sixel.
    std::vector<int> list = numbers(params.substr(1));
    // The first number is the terminal's class; the attributes follow it.
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i] == 4) reply.sixel = true;
    return reply;
}

ProbeReply read_text_area(std::string_view params) {
    ProbeReply reply{params[0] == '6' ? ProbeReply::CELL_PIXELS : ProbeReply::TEXT_AREA_PIXELS};
    std::vector<int> list = numbers(params);
    // Height comes before width: "4;480;640" is 640 wide and 480 high. Zero or unreadable sizes
    // are not taken over.
    if (list.size() == 3 && list[1] > 0 && list[2] > 0) {
        reply.pixel_height = list[1];
        reply.pixel_width = list[2];
    }
    return reply;
}

// The body of a kitty graphics reply: keys, a semicolon and a message.
ProbeReply read_kitty(std::string_view body) {
    ProbeReply reply{ProbeReply::KITTY_GRAPHICS};
    std::size_t semicolon = body.find(';');
    if (semicolon == std::string_view::npos) return reply;
    std::string_view keys = body.substr(0, semicolon);
    bool ours = false;
    while (!keys.empty()) {
        std::size_t comma = keys.find(',');
        // The whole key has to match, so a reply that carries another id never sets kitty_ok, even
        // if its message is OK.
        if (keys.substr(0, comma) == "i=" + std::to_string(KITTY_QUERY_ID)) ours = true;
        if (comma == std::string_view::npos) break;
        keys.remove_prefix(comma + 1);
    }
    reply.kitty_ok = ours && body.substr(semicolon + 1) == "OK";
    return reply;
}

// A complete reply: CSI ... c, CSI ... t or ESC _ G ... ESC backslash.
ProbeReply read_reply(std::string_view s) {
    // Three bytes go in front, ESC _ G, and two behind, ESC and the backslash.
    if (s[1] == '_') return read_kitty(s.substr(3, s.size() - 5));
    std::string_view params = s.substr(2, s.size() - 3);
    if (s.back() == 'c') return read_device_attributes(params);
    return read_text_area(params);
}

}  // namespace

// No key sends these: device attributes, the text area or cell size from its
// second number on, a graphics reply.
bool ReplySeparator::only_a_reply() const {
    switch (at_) {
        case At::ATTRIBUTES:
        case At::GRAPHICS:
        case At::GRAPHICS_ESC:
            return true;
        case At::TEXT_AREA:
            // With one separator the bytes may still be a key with a modifier, such as ESC [ 4 ; 2
            // ~.
            return separators_ == 2;
        default:
            return false;
    }
}

void ReplySeparator::hold(TypedByte byte, At at) {
    held_.push_back(byte);
    last_at_ = byte.at;
    at_ = at;
}

void ReplySeparator::give_up(TypedBytes& typed) {
    if (at_ == At::DROP_STRING_ESC) {
        // An Esc alone behind a broken graphics reply is the Esc key.
        typed.push_back({static_cast<unsigned char>(ESC), last_at_});
    } else if (!only_a_reply()) {
        // In the other dropping states held_ is empty, so this adds nothing and the overlong reply
        // stays gone.
        typed.insert(typed.end(), held_.begin(), held_.end());
    } else if (at_ == At::GRAPHICS_ESC) {
        typed.push_back(held_.back());
    }
    held_.clear();
    at_ = At::NOTHING;
}

void ReplySeparator::not_going_on(TypedByte byte, TypedBytes& typed) {
    // A broken reply's ESC that broke it off may begin the next sequence.
    const bool esc_kept = at_ == At::GRAPHICS_ESC || at_ == At::DROP_STRING_ESC;
    // Taken before hold or feed can move last_at_, so the ESC keeps its own time.
    const TypedByte esc{static_cast<unsigned char>(ESC), last_at_};
    if (only_a_reply() || at_ == At::DROP_STRING_ESC) {
        held_.clear();
        at_ = At::NOTHING;
    } else {
        give_up(typed);
    }
    if (esc_kept) {
        // feed cannot return a reply here, since one byte after ESC completes none; its result may
        // be ignored.
        hold(esc, At::ESC);
        // ESC and the byte: hold it, or it is a key after ESC.
        feed(byte, typed);
        return;
    }
    if (byte.byte == ESC) {
        hold(byte, At::ESC);
    } else {
        // A cursor key passes through whole this way: for ESC [ A, give_up types the first two
        // bytes and the A follows them.
        typed.push_back(byte);
    }
}

ProbeReply ReplySeparator::whole_reply() {
    std::string s;
    for (const TypedByte& b : held_) s += static_cast<char>(b.byte);
    held_.clear();
    at_ = At::NOTHING;
    return read_reply(s);
}

std::optional<ProbeReply> ReplySeparator::feed(TypedByte byte, TypedBytes& typed) {
    // This comes before the byte is looked at, so that a byte after too long a gap is not joined
    // to the old sequence.
    if (holding() && byte.at > last_at_ + REPLY_GAP) pause(typed);
    const unsigned char b = byte.byte;
    const bool digit = b >= '0' && b <= '9';
    const bool printable = b >= 0x20 && b <= 0x7e;
    // Held as the next step of a key's sequence or of a reply; a reply
    // longer than any is dropped to its end.
    auto going_on = [&](At at) -> std::optional<ProbeReply> {
        hold(byte, at);
        // What may still be a key is held at any length, because its bytes may have to go back to
        // typed.
        if (held_.size() > LONGEST_REPLY && only_a_reply()) {
            if (at_ == At::ATTRIBUTES || at_ == At::TEXT_AREA) {
                // Must be set before at_ changes, as it depends on which reply was being read.
                drop_final_ = at_ == At::ATTRIBUTES ? 'c' : 't';
                at_ = At::DROP_PARAMETERS;
            } else {
                at_ = at_ == At::GRAPHICS_ESC ? At::DROP_STRING_ESC : At::DROP_STRING;
            }
            held_.clear();
        }
        return std::nullopt;
    };
    // Goes without the length check, so a whole reply may have one byte more than LONGEST_REPLY.
    auto complete = [&]() -> std::optional<ProbeReply> {
        held_.push_back(byte);
        return whole_reply();
    };
    auto broken = [&]() -> std::optional<ProbeReply> {
        not_going_on(byte, typed);
        return std::nullopt;
    };
    // A broken reply that was dropped ends here; the byte starts afresh.
    auto dropped_to_here = [&]() -> std::optional<ProbeReply> {
        // Without this reset, feed would reach the same case with the same byte and recurse
        // without end.
        at_ = At::NOTHING;
        return feed(byte, typed);
    };
    switch (at_) {
        case At::NOTHING:
            if (b == ESC) return going_on(At::ESC);
            typed.push_back(byte);
            return std::nullopt;
        case At::ESC:
            if (b == '[') return going_on(At::CSI);
            if (b == '_') return going_on(At::APC);
            return broken();
        case At::CSI:
            if (b == '?') return going_on(At::ATTRIBUTES);
            // The text area's size, or a cell's: the same but for the number.
            if (b == '4' || b == '6') return going_on(At::TEXT_AREA_4);
            return broken();
        case At::ATTRIBUTES:
            if (b == 'c') return complete();
            if (digit || b == ';') return going_on(At::ATTRIBUTES);
            return broken();
        case At::TEXT_AREA_4:
            if (b != ';') return broken();
            separators_ = 1;
            digits_ = false;
            return going_on(At::TEXT_AREA);
        case At::TEXT_AREA:
            if (digit) {
                digits_ = true;
                return going_on(At::TEXT_AREA);
            }
            if (b == ';' && digits_ && separators_ < 2) {
                ++separators_;
                digits_ = false;
                return going_on(At::TEXT_AREA);
            }
            // Digits are not asked for after the second separator: ESC [ 4 ; 480 ; t is whole, but
            // its last number reads as -1 and no size is set.
            if (b == 't' && separators_ == 2) return complete();
            return broken();
        case At::APC:
            if (b == 'G') return going_on(At::GRAPHICS);
            return broken();
        case At::GRAPHICS:
            if (b == ESC) return going_on(At::GRAPHICS_ESC);
            if (printable) return going_on(At::GRAPHICS);
            return broken();
        case At::GRAPHICS_ESC:
            if (b == '\\') return complete();
            return broken();
        case At::DROP_PARAMETERS:
            if (!digit && b != ';') {
                if (b != static_cast<unsigned char>(drop_final_)) return dropped_to_here();
                at_ = At::NOTHING;
            }
            // Dropped bytes do not pass through hold, so their time is noted here; otherwise a
            // long reply would seem to have paused.
            last_at_ = byte.at;
            return std::nullopt;
        case At::DROP_STRING:
            if (b == ESC) {
                at_ = At::DROP_STRING_ESC;
            } else if (!printable) {
                return dropped_to_here();
            }
            last_at_ = byte.at;
            return std::nullopt;
        case At::DROP_STRING_ESC:
            if (b != '\\') return broken();
            at_ = At::NOTHING;
            last_at_ = byte.at;
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ReplySeparator::TimePoint> ReplySeparator::next_byte_due() const {
    if (!holding()) return std::nullopt;
    // A byte at exactly this time still belongs to the sequence; feed gives up only on a later
    // one.
    return last_at_ + REPLY_GAP;
}

void ReplySeparator::pause(TypedBytes& typed) {
    // A lone ESC held here comes out as a typed byte, while a cut-off ESC [ ? 6 is dropped.
    if (holding()) give_up(typed);
}

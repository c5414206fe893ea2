#include "platform/probe_replies.h"

#include <charconv>
#include <vector>

#include "platform/escapes.h"

namespace {

constexpr char ESC = '\x1b';

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::vector<int> numbers(std::string_view list) {
    std::vector<int> out;
    while (true) {
        std::size_t end = list.find(';');
        std::string_view item = list.substr(0, end);
        int n = -1;
        std::from_chars(item.data(), item.data() + item.size(), n);
        out.push_back(n);
        if (end == std::string_view::npos) return out;
        list.remove_prefix(end + 1);
    }
}

// Device attributes: CSI ? Pn ; ... c. Digits and separators up to the end.
bool device_attributes_so_far(std::string_view params) {
    if (params.empty()) return true;
    if (params[0] != '?') return false;
    for (char c : params.substr(1))
        if (!is_digit(c) && c != ';') return false;
    return true;
}

// Text area or cell size: CSI 4 ; height ; width t, CSI 6 ; height ; width t.
bool text_area_so_far(std::string_view params) {
    if (params.empty()) return true;
    if (params[0] != '4' && params[0] != '6') return false;
    if (params.size() == 1) return true;
    if (params[1] != ';') return false;
    int separators = 1;
    bool digits = false;
    for (char c : params.substr(2)) {
        if (c == ';') {
            if (!digits || ++separators > 2) return false;
            digits = false;
        } else if (is_digit(c)) {
            digits = true;
        } else {
            return false;
        }
    }
    return true;
}

ProbeReply read_device_attributes(std::string_view params) {
    ProbeReply reply{ProbeReply::DEVICE_ATTRIBUTES};
    std::vector<int> list = numbers(params.substr(1));
    // The first number is the terminal's class; the attributes follow it.
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i] == 4) reply.sixel = true;
    return reply;
}

ProbeReply read_text_area(std::string_view params) {
    ProbeReply reply{params[0] == '6' ? ProbeReply::CELL_PIXELS : ProbeReply::TEXT_AREA_PIXELS};
    std::vector<int> list = numbers(params);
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
        if (keys.substr(0, comma) == "i=" + std::to_string(KITTY_QUERY_ID)) ours = true;
        if (comma == std::string_view::npos) break;
        keys.remove_prefix(comma + 1);
    }
    reply.kitty_ok = ours && body.substr(semicolon + 1) == "OK";
    return reply;
}

// A complete reply: CSI ... c, CSI ... t or ESC _ G ... ESC backslash.
ProbeReply read_reply(std::string_view s) {
    if (s[1] == '_') return read_kitty(s.substr(3, s.size() - 5));
    std::string_view params = s.substr(2, s.size() - 3);
    if (s.back() == 'c') return read_device_attributes(params);
    return read_text_area(params);
}

}  // namespace

ReplySeparator::Match ReplySeparator::match(std::string_view s) {
    if (s.size() == 1) return Match::PARTIAL;
    if (s[1] == '[') {
        std::string_view rest = s.substr(2);
        if (rest.empty()) return Match::PARTIAL;
        char last = rest.back();
        std::string_view params = rest.substr(0, rest.size() - 1);
        if (last == 'c' && device_attributes_so_far(params) && !params.empty())
            return Match::COMPLETE;
        if (last == 't' && text_area_so_far(params) && numbers(params).size() == 3)
            return Match::COMPLETE;
        if (device_attributes_so_far(rest) || text_area_so_far(rest)) return Match::PARTIAL;
        return Match::NONE;
    }
    if (s[1] == '_') {
        // An application program command: "G", printable text, ESC backslash.
        if (s.size() >= 3 && s[2] != 'G') return Match::NONE;
        for (std::size_t i = 2; i < s.size(); ++i) {
            char c = s[i];
            if (c == ESC) {
                if (i + 1 == s.size()) return Match::PARTIAL;
                return s[i + 1] == '\\' && i + 2 == s.size() ? Match::COMPLETE : Match::NONE;
            }
            if (c < 0x20 || c > 0x7e) return Match::NONE;
        }
        return Match::PARTIAL;
    }
    return Match::NONE;
}

// No key sends these: device attributes, the text area or cell size from its
// second number on, a graphics reply.
bool ReplySeparator::only_a_reply(std::string_view s) {
    if (s.size() >= 3 && s[1] == '[' && s[2] == '?') return true;
    if (s.size() >= 3 && s[1] == '_' && s[2] == 'G') return true;
    return s.size() >= 4 && (s.substr(1, 3) == "[4;" || s.substr(1, 3) == "[6;") &&
           s.find(';', 4) != std::string_view::npos;
}

std::string ReplySeparator::held_text() const {
    std::string s;
    for (const TypedByte& b : held_) s += static_cast<char>(b.byte);
    return s;
}

void ReplySeparator::restart(TypedBytes rest, TypedBytes& typed) {
    held_.clear();
    while (!rest.empty() && rest.front().byte != ESC) {
        typed.push_back(rest.front());
        rest.pop_front();
    }
    held_ = std::move(rest);
}

// Whether the byte goes on with the broken reply being dropped; the byte that
// ends it goes with it.
bool ReplySeparator::discarded(unsigned char byte) {
    const Discard was = discarding_;
    discarding_ = Discard::NONE;
    switch (was) {
        case Discard::NONE:
            return false;
        case Discard::PARAMETERS:
            if (is_digit(static_cast<char>(byte)) || byte == ';') {
                discarding_ = was;
                return true;
            }
            return byte == static_cast<unsigned char>(discard_final_);
        case Discard::STRING:
            if (byte == ESC) {
                discarding_ = Discard::STRING_ESCAPE;
                return true;
            }
            if (byte >= 0x20 && byte <= 0x7e) {
                discarding_ = was;
                return true;
            }
            return false;
        case Discard::STRING_ESCAPE:
            if (byte == '\\') return true;
            // The ESC began something else.
            held_.push_back({static_cast<unsigned char>(ESC), last_at_});
            return false;
    }
    return false;
}

std::optional<ProbeReply> ReplySeparator::feed(TypedByte byte, TypedBytes& typed) {
    if (holding() && byte.at > last_at_ + REPLY_GAP) pause(typed);
    if (discarding_ != Discard::NONE && discarded(byte.byte)) {
        last_at_ = byte.at;
        return std::nullopt;
    }
    if (held_.empty() && byte.byte != ESC) {
        typed.push_back(byte);
        return std::nullopt;
    }
    held_.push_back(byte);
    last_at_ = byte.at;
    while (!held_.empty()) {
        const std::string s = held_text();
        const Match m = match(s);
        if (m == Match::COMPLETE) {
            held_.clear();
            return read_reply(s);
        }
        if (m == Match::PARTIAL) {
            if (s.size() <= LONGEST_REPLY) return std::nullopt;
            if (only_a_reply(s)) {
                // Longer than any reply: dropped to its end.
                discarding_ = s[1] == '_' ? Discard::STRING : Discard::PARAMETERS;
                discard_final_ = s[2] == '?' ? 'c' : 't';
                held_.clear();
                return std::nullopt;
            }
        }
        const std::string_view before = std::string_view(s).substr(0, s.size() - 1);
        if (m == Match::NONE && only_a_reply(before)) {
            // A broken reply goes; an ESC that broke it off may begin the next.
            const std::size_t kept = before.back() == ESC ? 2 : 1;
            restart(TypedBytes(held_.end() - static_cast<std::ptrdiff_t>(kept), held_.end()),
                    typed);
            continue;
        }
        // The first byte was a key; what follows it may still start a reply.
        typed.push_back(held_.front());
        restart(TypedBytes(held_.begin() + 1, held_.end()), typed);
    }
    return std::nullopt;
}

std::optional<ReplySeparator::TimePoint> ReplySeparator::next_byte_due() const {
    if (!holding()) return std::nullopt;
    return last_at_ + REPLY_GAP;
}

void ReplySeparator::pause(TypedBytes& typed) {
    // An Esc alone behind a broken graphics reply is the Esc key.
    if (discarding_ == Discard::STRING_ESCAPE)
        typed.push_back({static_cast<unsigned char>(ESC), last_at_});
    discarding_ = Discard::NONE;
    if (held_.empty()) return;
    if (!only_a_reply(held_text())) {
        typed.insert(typed.end(), held_.begin(), held_.end());
    } else if (held_.back().byte == ESC) {
        typed.push_back(held_.back());
    }
    held_.clear();
}

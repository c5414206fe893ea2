#include "platform/probe_replies.h"

#include <charconv>
#include <vector>

#include "platform/escapes.h"

namespace {

constexpr char ESC = '\x1b';
// Longer than any reply to our queries; a longer run of such bytes is keys.
constexpr std::size_t LONGEST_REPLY = 256;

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

// Text area size: CSI 4 ; height ; width t.
bool text_area_so_far(std::string_view params) {
    if (params.empty()) return true;
    if (params[0] != '4') return false;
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
    ProbeReply reply{ProbeReply::TEXT_AREA_PIXELS};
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
    if (s.size() > LONGEST_REPLY) return Match::NONE;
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

std::optional<ProbeReply> ReplySeparator::feed(unsigned char byte, std::string& typed) {
    if (held_.empty() && byte != ESC) {
        typed += char(byte);
        return std::nullopt;
    }
    held_ += char(byte);
    while (!held_.empty()) {
        switch (match(held_)) {
            case Match::PARTIAL:
                return std::nullopt;
            case Match::COMPLETE: {
                ProbeReply reply = read_reply(held_);
                held_.clear();
                return reply;
            }
            case Match::NONE: {
                // The first byte was a key; what follows it may still start a reply.
                typed += held_[0];
                std::string rest = held_.substr(1);
                held_.clear();
                std::size_t start = rest.find(ESC);
                if (start == std::string::npos) {
                    typed += rest;
                } else {
                    typed += rest.substr(0, start);
                    held_ = rest.substr(start);
                }
                break;
            }
        }
    }
    return std::nullopt;
}

void ReplySeparator::release(std::string& typed) {
    typed += held_;
    held_.clear();
}

#include "platform/utf8.h"

namespace {

bool is_continuation(std::uint8_t byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

}  // namespace

Utf8Decoder::Step Utf8Decoder::feed(std::uint8_t byte) {
    if (continuations_left_ > 0) {
        if (!is_continuation(byte)) {
            continuations_left_ = 0;
            return Step::BROKEN;
        }
        code_point_ = (code_point_ << 6) | (byte & 0x3F);
        if (--continuations_left_ > 0) return Step::MORE;
        const bool character = code_point_ >= code_point_minimum_ && code_point_ <= 0x10FFFF &&
                               !(code_point_ >= 0xD800 && code_point_ <= 0xDFFF);
        return character ? Step::CHARACTER : Step::INVALID;
    }
    if (byte < 0x80) {
        code_point_ = byte;
        return Step::CHARACTER;
    }
    // 0xC0 and 0xC1 begin only overlong forms, 0xF5 and up only code
    // points beyond U+10FFFF.
    if (byte < 0xC2 || byte > 0xF4) return Step::INVALID;
    continuations_left_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    code_point_minimum_ = byte < 0xE0 ? 0x80 : byte < 0xF0 ? 0x800 : 0x10000;
    code_point_ = byte & (0x3F >> continuations_left_);
    return Step::MORE;
}

std::u32string utf8_decoded(std::string_view bytes) {
    std::u32string characters;
    Utf8Decoder decoder;
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Decoder::Step step = decoder.feed(static_cast<std::uint8_t>(bytes[i]));
        if (step == Utf8Decoder::Step::CHARACTER) {
            characters += decoder.code_point();
        } else if (step != Utf8Decoder::Step::MORE) {
            characters += REPLACEMENT_CHARACTER;
        }
        if (step != Utf8Decoder::Step::BROKEN) ++i;
    }
    if (decoder.open()) characters += REPLACEMENT_CHARACTER;
    return characters;
}

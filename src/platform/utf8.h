// UTF-8 both ways. A character is a code point up to U+10FFFF that is no
// surrogate, and only its shortest form stands for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The bytes of a character. Inline: the text cells' encoder makes one for
// each cell it writes.
inline std::string utf8_encoded(char32_t character) {
    const auto continuation = [character](int shift) {
        return static_cast<char>(0x80 | ((character >> shift) & 0x3F));
    };
    if (character < 0x80) return std::string(1, static_cast<char>(character));
    if (character < 0x800) return {static_cast<char>(0xC0 | (character >> 6)), continuation(0)};
    if (character < 0x10000)
        return {static_cast<char>(0xE0 | (character >> 12)), continuation(6), continuation(0)};
    return {static_cast<char>(0xF0 | (character >> 18)), continuation(12), continuation(6),
            continuation(0)};
}

// Reads UTF-8 a byte at a time, as it comes from a terminal or a channel.
// A sequence is taken whole before it is judged: an overlong form, a
// surrogate or a code point beyond U+10FFFF is one invalid sequence, however
// many bytes it has.
class Utf8Decoder {
  public:
    enum class Step {
        // The byte begins or goes on with a sequence.
        MORE,
        // The byte ends a character: code_point().
        CHARACTER,
        // The byte ends a sequence that is no character, or is a byte no
        // sequence begins with.
        INVALID,
        // The byte cannot go on with the open sequence, which is no
        // character then. The byte itself is not taken: feed it again.
        BROKEN,
    };

    Step feed(std::uint8_t byte);

    // True while a sequence is begun and not ended.
    bool open() const { return continuations_left_ > 0; }

    // The character the last CHARACTER step ended.
    char32_t code_point() const { return code_point_; }

  private:
    char32_t code_point_ = 0;
    char32_t code_point_minimum_ = 0;
    int continuations_left_ = 0;
};

// Stands for a sequence that is no character.
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The characters of a whole string: REPLACEMENT_CHARACTER in place of each
// invalid or broken sequence, and of one cut off at the end.
std::u32string utf8_decoded(std::string_view bytes);

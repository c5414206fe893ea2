// The key decoder: any byte stream, with the Esc timeout at any point, gives
// only key codes, at most two a byte, and holds nothing after a timeout;
// text without Esc gives exactly the keys an independent UTF-8 decoder finds.
#include <vector>

#include "fuzz_support.h"
#include "platform/key_decoder.h"

namespace {

// The input as bytes typed, where a 0xFF byte (never sent by a UTF-8
// terminal) stands for a pause long enough for the Esc timeout.
constexpr std::uint8_t PAUSE = 0xFF;

// Keys of a stream without Esc and pauses: ASCII as it is, DEL as
// Backspace, a well-formed UTF-8 character as its Latin-1 code or NO_CODE
// beyond it; empty when some sequence is malformed, as those are not
// modelled here.
bool expected_keys(const std::uint8_t* data, std::size_t size, std::vector<int>& keys) {
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t b = data[i];
        if (b == 0x1B || b == PAUSE) return false;
        if (b < 0x80) {
            keys.push_back(b == 0x7F ? KEY_BACKSPACE : b);
            ++i;
            continue;
        }
        int length;
        std::uint32_t code;
        if ((b & 0xE0) == 0xC0) {
            length = 2, code = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, code = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, code = b & 0x07;
        } else {
            return false;
        }
        if (i + length > size) return false;
        for (int k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80) return false;
            code = code << 6 | (data[i + k] & 0x3F);
        }
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        keys.push_back(code >= 0xA0 && code <= 0xFF ? int(code) : NO_CODE);
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyDecoder decoder;
    std::vector<int> keys;
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t before = keys.size();
        if (data[i] == PAUSE) {
            const bool held = decoder.holding();
            decoder.timed_out(keys);
            FUZZ_CHECK(!decoder.holding());
            FUZZ_CHECK(keys.size() - before == (held ? 1u : 0u));
            // An Esc alone is the Esc key.
            if (held && i > 0 && data[i - 1] == 0x1B) FUZZ_CHECK(keys.back() == KEY_ESCAPE);
        } else {
            const bool held = decoder.holding();
            decoder.feed(data[i], keys);
            FUZZ_CHECK(keys.size() - before <= 2);
            // Printable ASCII with nothing begun is that character.
            if (!held && data[i] >= 0x20 && data[i] < 0x7F) {
                FUZZ_CHECK(keys.size() == before + 1 && keys.back() == data[i]);
            }
        }
        for (std::size_t k = before; k < keys.size(); ++k)
            FUZZ_CHECK(keys[k] == NO_CODE || (keys[k] >= 0 && keys[k] <= 255));
    }
    decoder.timed_out(keys);
    FUZZ_CHECK(!decoder.holding());

    std::vector<int> expected;
    if (expected_keys(data, size, expected)) FUZZ_CHECK(keys == expected);
    return 0;
}

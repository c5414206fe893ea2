// The number reader: a token is valid exactly when it has the grammar and its
// value can be formed, and the value is the one the exact model gives; text
// is cut into tokens at blanks and after 64 characters.
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/number_reader.h"
#include "support/exact_reference.h"

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool hex_digit(char c) {
    return digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The grammar alone, by hand: sign, digits with an optional point and
// digits (at least one character), an optional exponent of decimal digits
// or "$" and hexadecimal digits.
bool has_grammar(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t mantissa = i;
    while (i < t.size() && digit(t[i])) ++i;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && digit(t[i])) ++i;
    }
    if (i == mantissa) return false;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const bool hex = i < t.size() && t[i] == '$';
        if (hex) ++i;
        const std::size_t digits = i;
        while (i < t.size() && (hex ? hex_digit(t[i]) : digit(t[i]))) ++i;
        if (i == digits) return false;
    }
    return i == t.size();
}

void check_token(std::string_view token) {
    Extended value = 0;
    const bool valid = parse_number(token, value);
    const std::optional<exact::ExtendedBits> expected = exact::number_value(token);
    if (!has_grammar(token) || token.size() > 64) FUZZ_CHECK(!valid && !expected);
    FUZZ_CHECK(valid == expected.has_value());
    if (valid) {
        FUZZ_CHECK(extended_sign_exponent(value) == expected->sign_exponent);
        FUZZ_CHECK(extended_significand(value) == expected->significand);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_as_the_program();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (size <= 80) check_token(text);

    // Reading from the text: blanks and controls skipped, then at most 64
    // characters above the blank; an error once set holds.
    TextSource source(text);
    int pending = 0;
    for (int read = 0; read < 3; ++read) {
        const std::size_t before = source.position();
        const int pending_before = pending;
        const Extended value = read_number(source, pending);
        if (pending_before != 0) {
            FUZZ_CHECK(pending == pending_before && value == 0 && source.position() == before);
            continue;
        }
        std::size_t start = before;
        while (start < size && static_cast<unsigned char>(text[start]) <= ' ') ++start;
        std::size_t end = start;
        while (end < size && end - start < 64 && static_cast<unsigned char>(text[end]) > ' ') ++end;
        FUZZ_CHECK(source.position() == end);
        const std::string_view token = text.substr(start, end - start);
        const std::optional<exact::ExtendedBits> expected =
            token.empty() ? std::nullopt : exact::number_value(token);
        FUZZ_CHECK((pending == 0) == expected.has_value());
        if (expected) {
            FUZZ_CHECK(extended_sign_exponent(value) == expected->sign_exponent);
            FUZZ_CHECK(extended_significand(value) == expected->significand);
        } else {
            FUZZ_CHECK(pending == ERROR_INVALID_NUMBER && value == 0);
        }
    }
    return 0;
}

// Numbers read from typed text: the token, its syntax and its value.
#include "platform/number_reader.h"

#include <cstdint>

#include "platform/runtime_error.h"

namespace {

constexpr int MAX_EXPONENT = 4998;
constexpr int LARGEST_STEP = 4096;
// Larger decimal exponents are all out of range alike.
constexpr std::int64_t EXPONENT_CEILING = 100000;

// 10^8, 10^16, 10^32, ..., 10^4096: each the exact integer 10^N rounded once
// to a 64-bit significand, to nearest with ties to even, worked out with
// exact integer arithmetic (the top 64 bits of 10^N, rounded on the bits
// below them). 10^8 and 10^16 are exact. Squaring at run time would round at
// every step and miss the nearest values.
const Extended BINARY_POWERS[] = {
    extended_from_bits(0x4019, 0xBEBC200000000000),  // 10^8
    extended_from_bits(0x4034, 0x8E1BC9BF04000000),  // 10^16
    extended_from_bits(0x4069, 0x9DC5ADA82B70B59E),  // 10^32
    extended_from_bits(0x40D3, 0xC2781F49FFCFA6D5),  // 10^64
    extended_from_bits(0x41A8, 0x93BA47C980E98CE0),  // 10^128
    extended_from_bits(0x4351, 0xAA7EEBFB9DF9DE8E),  // 10^256
    extended_from_bits(0x46A3, 0xE319A0AEA60E91C7),  // 10^512
    extended_from_bits(0x4D48, 0xC976758681750C17),  // 10^1024
    extended_from_bits(0x5A92, 0x9E8B3B5DC53D5DE5),  // 10^2048
    extended_from_bits(0x7525, 0xC46052028A20979B),  // 10^4096
};
const Extended& TEN_TO_LARGEST_STEP = BINARY_POWERS[9];

constexpr std::int32_t SMALL_POWERS[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// A token that matched the syntax, before its value is formed.
struct Parts {
    bool negative = false;
    std::string_view mantissa;  // digits with at most one point among them
    int fraction_digits = 0;
    int exponent = 0;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_digit_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool match_syntax(std::string_view token, Parts& parts) {
    std::size_t i = 0;
    const std::size_t end = token.size();
    if (i < end && (token[i] == '+' || token[i] == '-')) {
        parts.negative = token[i] == '-';
        ++i;
    }

    const std::size_t mantissa_start = i;
    while (i < end && is_digit(token[i])) ++i;
    if (i < end && token[i] == '.') {
        ++i;
        while (i < end && is_digit(token[i])) {
            ++i;
            ++parts.fraction_digits;
        }
    }
    // A lone point counts as a mantissa.
    if (i == mantissa_start) return false;
    parts.mantissa = token.substr(mantissa_start, i - mantissa_start);
    if (i == end) return true;

    if (token[i] != 'E' && token[i] != 'e') return false;
    ++i;
    bool exponent_negative = false;
    if (i < end && (token[i] == '+' || token[i] == '-')) {
        exponent_negative = token[i] == '-';
        ++i;
    }

    std::int64_t exponent = 0;
    if (i < end && token[i] == '$') {
        ++i;
        if (i == end) return false;
        std::uint64_t bits = 0;
        for (; i < end; ++i) {
            const int digit = hex_digit_value(token[i]);
            if (digit < 0) return false;
            bits = bits << 4 | static_cast<unsigned>(digit);
            if (bits > 0xFFFFFFFF) return false;
        }
        // Two's complement: $FFFFFFFF is -1.
        exponent = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    } else {
        if (i == end) return false;
        for (; i < end; ++i) {
            if (!is_digit(token[i])) return false;
            exponent = exponent * 10 + (token[i] - '0');
            if (exponent > EXPONENT_CEILING) exponent = EXPONENT_CEILING;
        }
    }
    // The sign comes after the digits, so -$FFFFFFFF is +1.
    if (exponent_negative) exponent = -exponent;
    if (exponent < -MAX_EXPONENT || exponent > MAX_EXPONENT) return false;
    parts.exponent = static_cast<int>(exponent);
    return true;
}

Extended form_value(const Parts& parts) {
    Extended value = 0;
    for (const char c : parts.mantissa) {
        if (c != '.') value = value * 10 + (c - '0');
    }

    int n = parts.exponent - parts.fraction_digits;
    if (n > LARGEST_STEP) {
        value *= TEN_TO_LARGEST_STEP;
        n -= LARGEST_STEP;
    } else if (n < -LARGEST_STEP) {
        value /= TEN_TO_LARGEST_STEP;
        n += LARGEST_STEP;
    }

    const int magnitude = n < 0 ? -n : n;
    Extended power = SMALL_POWERS[magnitude % 8];
    int k = 0;
    for (int bits = magnitude / 8; bits != 0; bits >>= 1, ++k) {
        if (bits & 1) power *= BINARY_POWERS[k];
    }
    value = n >= 0 ? value * power : value / power;
    return parts.negative ? -value : value;
}

}  // namespace

bool parse_number(std::string_view token, Extended& value) {
    // Longer text is not one token; it also bounds the digits after the point.
    if (token.size() > static_cast<std::size_t>(MAX_TOKEN_LENGTH)) return false;
    Parts parts;
    if (!match_syntax(token, parts)) return false;

    TrapsHeld held;
    held.fence(parts);
    Extended formed = form_value(parts);
    held.fence(formed);
    const TrapsHeld::Raised raised = held.release();
    // Underflow is no error: a tiny result is as good as 0.
    if (raised.invalid || raised.overflow) return false;
    value = formed;
    return true;
}

Extended read_number(CharSource& source, int& pending_error) {
    if (pending_error != 0) return 0;

    int c;
    while ((c = source.peek()) >= 0 && c <= ' ') source.take();

    // The 65th character stays unread and begins the next token.
    char token[MAX_TOKEN_LENGTH];
    int length = 0;
    while (length < MAX_TOKEN_LENGTH && (c = source.peek()) > ' ') {
        token[length++] = static_cast<char>(c);
        source.take();
    }

    // No token at all (the input ended) is malformed too.
    Extended value = 0;
    if (length == 0 ||
        !parse_number(std::string_view(token, static_cast<std::size_t>(length)), value)) {
        pending_error = ERROR_INVALID_NUMBER;
        return 0;
    }
    return value;
}

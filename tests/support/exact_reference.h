// An exact model of the arithmetic the program does, for checking it against:
// rational numbers rounded by definition rather than by the floating-point
// unit, Real48 by its value rather than by its bits, tokens matched by a
// regular expression. It shares nothing with the code it checks.
#pragma once

#include <gmpxx.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace exact {

struct ExtendedBits {
    std::uint16_t sign_exponent = 0;
    std::uint64_t significand = 0;
    bool operator==(const ExtendedBits&) const = default;
};

using Real48Bytes = std::array<std::uint8_t, 6>;

// The 80-bit value nearest to x (ties to even, gradual underflow); sets
// overflow when it lies beyond the largest finite value.
mpq_class round_extended(const mpq_class& x, bool& overflow);

// A value that round_extended returned, and back.
ExtendedBits bits_of(const mpq_class& rounded);
mpq_class value_of(const ExtendedBits& finite);

// Nearest with ties away from zero, magnitudes below 2^-128 as 0; empty when
// too large to hold.
std::optional<Real48Bytes> real48_of(const mpq_class& x);
mpq_class value_of(const Real48Bytes& r);

// A number token's value as the reader forms it; empty when malformed.
std::optional<ExtendedBits> number_value(std::string_view token);

struct Entry {
    Real48Bytes frequency{};
    Real48Bytes re{};
    Real48Bytes im{};
    bool too_large = false;  // the angular frequency cannot be stored
};

// Entry k (1 to 500) of the response table for the range f_low to f_high;
// throws std::bad_optional_access when its frequency cannot be stored.
Entry response_entry(const Real48Bytes& f_low, const Real48Bytes& f_high, int k);
// Entries 1 to 500.
std::vector<Entry> response_entries(const Real48Bytes& f_low, const Real48Bytes& f_high);

}  // namespace exact

// The 80-bit extended format in software: the results and the exception
// flags of the x87 unit set to round to nearest even at 64-bit precision.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

class SoftExtended {
  public:
    constexpr SoftExtended() = default;

    // Every integer of up to 64 bits is exact.
    template <typename Integer>
    requires std::is_integral_v<Integer>
    constexpr SoftExtended(Integer value) {
        if (value == 0) return;
        const bool negative = value < 0;
        std::uint64_t magnitude = static_cast<std::uint64_t>(value);
        if (negative) magnitude = 0 - magnitude;
        const int shift = std::countl_zero(magnitude);
        significand_ = magnitude << shift;
        sign_exponent_ = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (16383 + 63 - shift));
    }

    // Exact: every double is an extended value.
    SoftExtended(double value);
    // Exact where long double holds every extended value (x86-64, and
    // aarch64's binary128); otherwise rounded once, to nearest even.
    SoftExtended(long double value);

    static constexpr SoftExtended from_bits(std::uint16_t sign_exponent,
                                            std::uint64_t significand) {
        SoftExtended value;
        value.significand_ = significand;
        value.sign_exponent_ = sign_exponent;
        return value;
    }
    constexpr std::uint16_t sign_exponent() const { return sign_exponent_; }
    constexpr std::uint64_t significand() const { return significand_; }

    // Exact on x86-64 and aarch64; for printing with the C library.
    explicit operator long double() const;

    // Changes the sign alone and raises nothing, even for a NaN.
    constexpr SoftExtended operator-() const {
        return from_bits(static_cast<std::uint16_t>(sign_exponent_ ^ 0x8000), significand_);
    }

    SoftExtended& operator+=(SoftExtended other);
    SoftExtended& operator-=(SoftExtended other);
    SoftExtended& operator*=(SoftExtended other);
    SoftExtended& operator/=(SoftExtended other);

  private:
    // The memory layout of the x87 format: significand, then sign and exponent.
    std::uint64_t significand_ = 0;
    std::uint16_t sign_exponent_ = 0;
};

// The operations of the program. Each raises its exceptions as the x87 unit
// would; an invalid operation, a division by zero or an overflow ends the
// run with run-time error 207, 200 or 205 (in that priority) naming the code
// behind the call, unless the traps are held off or not yet set up.
SoftExtended operator+(SoftExtended a, SoftExtended b);
SoftExtended operator-(SoftExtended a, SoftExtended b);
SoftExtended operator*(SoftExtended a, SoftExtended b);
SoftExtended operator/(SoftExtended a, SoftExtended b);
// == and != are quiet: only a signalling NaN is an invalid operation; the
// orderings are invalid for every NaN.
bool operator==(SoftExtended a, SoftExtended b);
bool operator<(SoftExtended a, SoftExtended b);
bool operator<=(SoftExtended a, SoftExtended b);
inline bool operator>(SoftExtended a, SoftExtended b) {
    return b < a;
}
inline bool operator>=(SoftExtended a, SoftExtended b) {
    return b <= a;
}

inline SoftExtended& SoftExtended::operator+=(SoftExtended other) {
    return *this = *this + other;
}
inline SoftExtended& SoftExtended::operator-=(SoftExtended other) {
    return *this = *this - other;
}
inline SoftExtended& SoftExtended::operator*=(SoftExtended other) {
    return *this = *this * other;
}
inline SoftExtended& SoftExtended::operator/=(SoftExtended other) {
    return *this = *this / other;
}

// The arithmetic itself, raising nothing: each adds the exceptions of the
// operation to `flags`, in the x87 status word's bits.
namespace soft_extended {

inline constexpr unsigned FLAG_INVALID = 0x01;
inline constexpr unsigned FLAG_DENORMAL = 0x02;
inline constexpr unsigned FLAG_ZERO_DIVIDE = 0x04;
inline constexpr unsigned FLAG_OVERFLOW = 0x08;
inline constexpr unsigned FLAG_UNDERFLOW = 0x10;
inline constexpr unsigned FLAG_INEXACT = 0x20;
inline constexpr unsigned FLAG_TRAPPED = FLAG_INVALID | FLAG_ZERO_DIVIDE | FLAG_OVERFLOW;

SoftExtended add(SoftExtended a, SoftExtended b, unsigned& flags);
SoftExtended subtract(SoftExtended a, SoftExtended b, unsigned& flags);
SoftExtended multiply(SoftExtended a, SoftExtended b, unsigned& flags);
SoftExtended divide(SoftExtended a, SoftExtended b, unsigned& flags);
// To an integral value, ties to even.
SoftExtended round_to_integral(SoftExtended a, unsigned& flags);

enum class Order { LESS, EQUAL, GREATER, UNORDERED };
// Quiet: only a signalling NaN is invalid; otherwise every NaN is.
Order compare(SoftExtended a, SoftExtended b, bool quiet, unsigned& flags);

// The exceptions raised since the flags were last cleared, and which of
// them end the run (none until set_trapped is called).
unsigned raised();
void clear_raised();
unsigned trapped();
void set_trapped(unsigned exceptions);

}  // namespace soft_extended

template <>
class std::numeric_limits<SoftExtended> {
  public:
    static constexpr bool is_specialized = true;
    static constexpr bool is_signed = true;
    static constexpr bool has_infinity = true;
    static constexpr bool has_quiet_NaN = true;
    static constexpr bool has_signaling_NaN = true;
    static constexpr int digits = 64;
    static constexpr int max_exponent = 16384;
    static constexpr int min_exponent = -16381;
    static constexpr SoftExtended max() { return SoftExtended::from_bits(0x7FFE, ~0ull); }
    static constexpr SoftExtended lowest() { return SoftExtended::from_bits(0xFFFE, ~0ull); }
    static constexpr SoftExtended min() { return SoftExtended::from_bits(0x0001, 1ull << 63); }
    static constexpr SoftExtended denorm_min() { return SoftExtended::from_bits(0x0000, 1); }
    static constexpr SoftExtended epsilon() { return SoftExtended::from_bits(0x3FC0, 1ull << 63); }
    static constexpr SoftExtended infinity() { return SoftExtended::from_bits(0x7FFF, 1ull << 63); }
    static constexpr SoftExtended quiet_NaN() {
        return SoftExtended::from_bits(0x7FFF, 3ull << 62);
    }
    static constexpr SoftExtended signaling_NaN() {
        return SoftExtended::from_bits(0x7FFF, 1ull << 63 | 1ull << 61);
    }
};

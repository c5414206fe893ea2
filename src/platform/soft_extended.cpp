// The 80-bit extended format in software, operation by operation as the x87
// unit does it: unpack, work on exact wide integers, round once.
#include "platform/soft_extended.h"

#include <cfloat>
#include <cstring>
#include <utility>

#include "platform/runtime_error.h"

namespace soft_extended {
namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr int BIAS = 16383;
constexpr int MAX_BIASED = 0x7FFF;
constexpr std::uint64_t INTEGER_BIT = std::uint64_t{1} << 63;
constexpr std::uint64_t QUIET_BIT = std::uint64_t{1} << 62;
constexpr std::uint64_t HALF = std::uint64_t{1} << 63;

// The x87 unit's answer to an invalid operation without a NaN operand.
constexpr SoftExtended INDEFINITE = SoftExtended::from_bits(0xFFFF, 0xC000000000000000);

unsigned raised_flags = 0;
unsigned trapped_flags = 0;

enum class Kind { ZERO, FINITE, INFINITE, NAN_VALUE, UNSUPPORTED };

// A finite nonzero operand is sig × 2^(exponent - 63) with bit 63 of sig
// set; denormals are brought to that form too.
struct Operand {
    Kind kind;
    bool negative;
    int exponent;
    std::uint64_t sig;
    bool denormal;
    bool signalling;
};

Operand unpack(SoftExtended value) {
    const std::uint16_t se = value.sign_exponent();
    const std::uint64_t sig = value.significand();
    const int biased = se & MAX_BIASED;
    Operand op{Kind::FINITE, (se & 0x8000) != 0, biased - BIAS, sig, false, false};
    if (biased == MAX_BIASED) {
        // Without the integer bit these are pseudo-infinities and pseudo-NaNs.
        if (!(sig & INTEGER_BIT)) {
            op.kind = Kind::UNSUPPORTED;
        } else if ((sig << 1) == 0) {
            op.kind = Kind::INFINITE;
        } else {
            op.kind = Kind::NAN_VALUE;
            op.signalling = !(sig & QUIET_BIT);
        }
    } else if (biased == 0) {
        if (sig == 0) {
            op.kind = Kind::ZERO;
        } else {
            // A pseudo-denormal (integer bit set) counts as a denormal.
            const int shift = std::countl_zero(sig);
            op.sig = sig << shift;
            op.exponent = 1 - BIAS - shift;
            op.denormal = true;
        }
    } else if (!(sig & INTEGER_BIT)) {
        op.kind = Kind::UNSUPPORTED;  // an unnormal
    }
    return op;
}

constexpr SoftExtended pack(bool negative, int biased, std::uint64_t sig) {
    return SoftExtended::from_bits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased),
                                   sig);
}

SoftExtended zero(bool negative) {
    return pack(negative, 0, 0);
}

SoftExtended infinity(bool negative) {
    return pack(negative, MAX_BIASED, INTEGER_BIT);
}

SoftExtended quieted(SoftExtended nan) {
    return SoftExtended::from_bits(nan.sign_exponent(), nan.significand() | QUIET_BIT);
}

Wide shift_right_jam(Wide value, int count) {
    if (count <= 0) return value;
    if (count >= 128) return value != 0;
    return (value >> count) | ((value << (128 - count)) != 0);
}

// The value sig × 2^(exponent - 127), sig not 0, rounded to nearest even at
// 64 bits; tiny results become denormals, and tininess is judged after
// rounding.
SoftExtended round_pack(bool negative, int exponent, Wide sig, unsigned& flags) {
    const int shift = sig >> 64 ? std::countl_zero(static_cast<std::uint64_t>(sig >> 64))
                                : 64 + std::countl_zero(static_cast<std::uint64_t>(sig));
    sig <<= shift;
    int biased = exponent - shift + BIAS;

    if (biased >= 1) {
        std::uint64_t kept = static_cast<std::uint64_t>(sig >> 64);
        const std::uint64_t rest = static_cast<std::uint64_t>(sig);
        if (rest > HALF || (rest == HALF && (kept & 1))) {
            if (++kept == 0) {
                kept = INTEGER_BIT;
                ++biased;
            }
        }
        if (biased >= MAX_BIASED) {
            flags |= FLAG_OVERFLOW | FLAG_INEXACT;
            return infinity(negative);
        }
        if (rest != 0) flags |= FLAG_INEXACT;
        return pack(negative, biased, kept);
    }

    // Tiny after rounding unless rounding at full precision would carry it
    // up to the smallest normal.
    const bool carries = static_cast<std::uint64_t>(sig >> 64) == ~std::uint64_t{0} &&
                         static_cast<std::uint64_t>(sig) >= HALF;
    const bool tiny = biased < 0 || !carries;
    sig = shift_right_jam(sig, 1 - biased);
    std::uint64_t kept = static_cast<std::uint64_t>(sig >> 64);
    const std::uint64_t rest = static_cast<std::uint64_t>(sig);
    if (rest > HALF || (rest == HALF && (kept & 1))) ++kept;
    if (rest != 0) {
        flags |= FLAG_INEXACT;
        if (tiny) flags |= FLAG_UNDERFLOW;
    }
    // A carry into the integer bit makes it the smallest normal.
    return pack(negative, (kept & INTEGER_BIT) ? 1 : 0, kept);
}

SoftExtended from_operand(const Operand& op, unsigned& flags) {
    return round_pack(op.negative, op.exponent, Wide{op.sig} << 64, flags);
}

// An operation with a NaN or an unsupported operand.
SoftExtended nan_result(SoftExtended a, const Operand& x, SoftExtended b, const Operand& y,
                        unsigned& flags) {
    if (x.kind == Kind::UNSUPPORTED || y.kind == Kind::UNSUPPORTED) {
        flags |= FLAG_INVALID;
        return INDEFINITE;
    }
    if (x.signalling || y.signalling) flags |= FLAG_INVALID;
    if (x.kind != Kind::NAN_VALUE) return quieted(b);
    if (y.kind != Kind::NAN_VALUE) return quieted(a);
    // Of two NaNs the quiet one, else the larger significand.
    if (x.signalling != y.signalling) return x.signalling ? b : a;
    const std::uint64_t sa = a.significand() | QUIET_BIT;
    const std::uint64_t sb = b.significand() | QUIET_BIT;
    if (sa != sb) return quieted(sa > sb ? a : b);
    return quieted(a.sign_exponent() < b.sign_exponent() ? a : b);
}

bool is_nan_like(const Operand& op) {
    return op.kind == Kind::NAN_VALUE || op.kind == Kind::UNSUPPORTED;
}

SoftExtended add_signed(SoftExtended a, SoftExtended b, bool negate_b, unsigned& flags) {
    Operand x = unpack(a);
    Operand y = unpack(b);
    if (is_nan_like(x) || is_nan_like(y)) return nan_result(a, x, b, y, flags);
    y.negative ^= negate_b;
    if (x.denormal || y.denormal) flags |= FLAG_DENORMAL;

    if (x.kind == Kind::INFINITE || y.kind == Kind::INFINITE) {
        if (x.kind == Kind::INFINITE && y.kind == Kind::INFINITE && x.negative != y.negative) {
            flags |= FLAG_INVALID;
            return INDEFINITE;
        }
        return infinity(x.kind == Kind::INFINITE ? x.negative : y.negative);
    }
    if (x.kind == Kind::ZERO && y.kind == Kind::ZERO) return zero(x.negative && y.negative);
    if (x.kind == Kind::ZERO) return from_operand(y, flags);
    if (y.kind == Kind::ZERO) return from_operand(x, flags);

    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.sig < y.sig)) std::swap(x, y);
    // Bit 63 of each significand at bit 125: room for the carry.
    const Wide large = Wide{x.sig} << 62;
    const Wide small = shift_right_jam(Wide{y.sig} << 62, x.exponent - y.exponent);
    if (x.negative == y.negative)
        return round_pack(x.negative, x.exponent + 2, large + small, flags);
    const Wide difference = large - small;
    // An exact cancellation is +0 when rounding to nearest.
    if (difference == 0) return zero(false);
    return round_pack(x.negative, x.exponent + 2, difference, flags);
}

}  // namespace

SoftExtended add(SoftExtended a, SoftExtended b, unsigned& flags) {
    return add_signed(a, b, false, flags);
}

SoftExtended subtract(SoftExtended a, SoftExtended b, unsigned& flags) {
    return add_signed(a, b, true, flags);
}

SoftExtended multiply(SoftExtended a, SoftExtended b, unsigned& flags) {
    const Operand x = unpack(a);
    const Operand y = unpack(b);
    if (is_nan_like(x) || is_nan_like(y)) return nan_result(a, x, b, y, flags);
    if (x.denormal || y.denormal) flags |= FLAG_DENORMAL;
    const bool negative = x.negative != y.negative;
    if (x.kind == Kind::INFINITE || y.kind == Kind::INFINITE) {
        if (x.kind == Kind::ZERO || y.kind == Kind::ZERO) {
            flags |= FLAG_INVALID;
            return INDEFINITE;
        }
        return infinity(negative);
    }
    if (x.kind == Kind::ZERO || y.kind == Kind::ZERO) return zero(negative);
    return round_pack(negative, x.exponent + y.exponent + 1, Wide{x.sig} * y.sig, flags);
}

SoftExtended divide(SoftExtended a, SoftExtended b, unsigned& flags) {
    const Operand x = unpack(a);
    const Operand y = unpack(b);
    if (is_nan_like(x) || is_nan_like(y)) return nan_result(a, x, b, y, flags);
    // A division by zero is reported alone, even of a denormal.
    if ((x.denormal || y.denormal) && y.kind != Kind::ZERO) flags |= FLAG_DENORMAL;
    const bool negative = x.negative != y.negative;
    if (x.kind == Kind::INFINITE) {
        if (y.kind == Kind::INFINITE) {
            flags |= FLAG_INVALID;
            return INDEFINITE;
        }
        return infinity(negative);
    }
    if (y.kind == Kind::INFINITE) return zero(negative);
    if (y.kind == Kind::ZERO) {
        if (x.kind == Kind::ZERO) {
            flags |= FLAG_INVALID;
            return INDEFINITE;
        }
        flags |= FLAG_ZERO_DIVIDE;
        return infinity(negative);
    }
    if (x.kind == Kind::ZERO) return zero(negative);

    // x.sig × 2^128 / y.sig in two steps of 64 bits: 129 or 130 bits of
    // quotient and a remainder, which only tells whether it was exact.
    const Wide dividend = Wide{x.sig} << 64;
    const Wide high = dividend / y.sig;
    const std::uint64_t remainder = static_cast<std::uint64_t>(dividend % y.sig);
    const Wide rest = Wide{remainder} << 64;
    const std::uint64_t low = static_cast<std::uint64_t>(rest / y.sig);
    const bool inexact = rest % y.sig != 0;
    if (high >> 64) {
        const Wide quotient = (high << 63) | (low >> 1) | ((low & 1) | inexact);
        return round_pack(negative, x.exponent - y.exponent, quotient, flags);
    }
    const Wide quotient = (high << 64) | low | inexact;
    return round_pack(negative, x.exponent - y.exponent - 1, quotient, flags);
}

SoftExtended round_to_integral(SoftExtended a, unsigned& flags) {
    const Operand x = unpack(a);
    if (is_nan_like(x)) return nan_result(a, x, a, x, flags);
    if (x.denormal) flags |= FLAG_DENORMAL;
    if (x.kind != Kind::FINITE) return a;
    if (x.exponent >= 63) return from_operand(x, flags);
    if (x.exponent < -1) {
        flags |= FLAG_INEXACT;
        return zero(x.negative);
    }
    // 1 to 64 fraction bits.
    const int fraction_bits = 63 - x.exponent;
    std::uint64_t integer = fraction_bits == 64 ? 0 : x.sig >> fraction_bits;
    const std::uint64_t fraction =
        fraction_bits == 64 ? x.sig : x.sig & ((std::uint64_t{1} << fraction_bits) - 1);
    const std::uint64_t half = std::uint64_t{1} << (fraction_bits - 1);
    if (fraction > half || (fraction == half && (integer & 1))) ++integer;
    if (fraction != 0) flags |= FLAG_INEXACT;
    if (integer == 0) return zero(x.negative);
    unsigned none = 0;
    return round_pack(x.negative, 127, Wide{integer}, none);
}

Order compare(SoftExtended a, SoftExtended b, bool quiet, unsigned& flags) {
    const Operand x = unpack(a);
    const Operand y = unpack(b);
    if (is_nan_like(x) || is_nan_like(y)) {
        if (!quiet || x.signalling || y.signalling || x.kind == Kind::UNSUPPORTED ||
            y.kind == Kind::UNSUPPORTED) {
            flags |= FLAG_INVALID;
        }
        return Order::UNORDERED;
    }
    if (x.denormal || y.denormal) flags |= FLAG_DENORMAL;
    // Zeros of either sign are equal; magnitudes on one scale, infinity
    // highest.
    const auto sign_of = [](const Operand& op) {
        return op.kind == Kind::ZERO ? 0 : op.negative ? -1 : 1;
    };
    const int sx = sign_of(x);
    const int sy = sign_of(y);
    if (sx != sy) return sx < sy ? Order::LESS : Order::GREATER;
    if (sx == 0) return Order::EQUAL;
    const auto magnitude = [](const Operand& op) -> Wide {
        if (op.kind == Kind::INFINITE) return ~Wide{0};
        return (Wide{static_cast<std::uint32_t>(op.exponent + 2 * BIAS)} << 64) | op.sig;
    };
    const Wide mx = magnitude(x);
    const Wide my = magnitude(y);
    if (mx == my) return Order::EQUAL;
    return (mx < my) == (sx > 0) ? Order::LESS : Order::GREATER;
}

unsigned raised() {
    return raised_flags;
}

void clear_raised() {
    raised_flags = 0;
}

unsigned trapped() {
    return trapped_flags;
}

void set_trapped(unsigned exceptions) {
    trapped_flags = exceptions & FLAG_TRAPPED;
}

}  // namespace soft_extended

namespace {

using namespace soft_extended;

// Ends the run for the trapped flags among those an operation raised.
[[noreturn, gnu::cold]] void trap(unsigned trapping, std::uintptr_t place) {
    if (trapping & FLAG_INVALID) run_error_at(ERROR_INVALID_OPERATION, place);
    if (trapping & FLAG_ZERO_DIVIDE) run_error_at(ERROR_DIVISION_BY_ZERO, place);
    run_error_at(ERROR_FLOAT_OVERFLOW, place);
}

}  // namespace

// Out of line, each of them: the place of a failed operation is the code
// behind its call. The place is taken only when a flag traps: on some hosts
// (WebAssembly) taking it costs a walk of the stack, and nearly every
// operation raises the inexact flag.
__attribute__((noinline)) SoftExtended operator+(SoftExtended a, SoftExtended b) {
    unsigned flags = 0;
    const SoftExtended result = add(a, b, flags);
    raised_flags |= flags;
    if (flags & trapped_flags) trap(flags & trapped_flags, CALLER_PLACE);
    return result;
}

__attribute__((noinline)) SoftExtended operator-(SoftExtended a, SoftExtended b) {
    unsigned flags = 0;
    const SoftExtended result = subtract(a, b, flags);
    raised_flags |= flags;
    if (flags & trapped_flags) trap(flags & trapped_flags, CALLER_PLACE);
    return result;
}

__attribute__((noinline)) SoftExtended operator*(SoftExtended a, SoftExtended b) {
    unsigned flags = 0;
    const SoftExtended result = multiply(a, b, flags);
    raised_flags |= flags;
    if (flags & trapped_flags) trap(flags & trapped_flags, CALLER_PLACE);
    return result;
}

__attribute__((noinline)) SoftExtended operator/(SoftExtended a, SoftExtended b) {
    unsigned flags = 0;
    const SoftExtended result = divide(a, b, flags);
    raised_flags |= flags;
    if (flags & trapped_flags) trap(flags & trapped_flags, CALLER_PLACE);
    return result;
}

__attribute__((noinline)) bool operator==(SoftExtended a, SoftExtended b) {
    unsigned flags = 0;
    const Order order = compare(a, b, true, flags);
    raised_flags |= flags;
    if (flags & trapped_flags) trap(flags & trapped_flags, CALLER_PLACE);
    return order == Order::EQUAL;
}

__attribute__((noinline)) bool operator<(SoftExtended a, SoftExtended b) {
    unsigned flags = 0;
    const Order order = compare(a, b, false, flags);
    raised_flags |= flags;
    if (flags & trapped_flags) trap(flags & trapped_flags, CALLER_PLACE);
    return order == Order::LESS;
}

__attribute__((noinline)) bool operator<=(SoftExtended a, SoftExtended b) {
    unsigned flags = 0;
    const Order order = compare(a, b, false, flags);
    raised_flags |= flags;
    if (flags & trapped_flags) trap(flags & trapped_flags, CALLER_PLACE);
    return order == Order::LESS || order == Order::EQUAL;
}

SoftExtended::SoftExtended(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint16_t sign = (bits >> 63) ? 0x8000 : 0;
    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) {
        *this = from_bits(sign | 0x7FFF, INTEGER_BIT | fraction << 11);
    } else if (biased != 0) {
        *this = from_bits(static_cast<std::uint16_t>(sign | (biased - 1023 + BIAS)),
                          INTEGER_BIT | fraction << 11);
    } else if (fraction != 0) {
        const int shift = std::countl_zero(fraction);
        *this = from_bits(static_cast<std::uint16_t>(sign | (BIAS + 63 - 1074 - shift)),
                          fraction << shift);
    } else {
        *this = from_bits(sign, 0);
    }
}

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384

// long double is this very format.
SoftExtended::SoftExtended(long double value) {
    std::memcpy(&significand_, &value, sizeof significand_);
    std::memcpy(&sign_exponent_, reinterpret_cast<const char*>(&value) + sizeof significand_,
                sizeof sign_exponent_);
}

SoftExtended::operator long double() const {
    long double value = 0;
    std::memcpy(&value, &significand_, sizeof significand_);
    std::memcpy(reinterpret_cast<char*>(&value) + sizeof significand_, &sign_exponent_,
                sizeof sign_exponent_);
    return value;
}

#elif LDBL_MANT_DIG == 113 && LDBL_MAX_EXP == 16384

// IEEE binary128: the same exponent range and 49 more fraction bits.
namespace {

constexpr int QUAD_FRACTION_BITS = 112;
constexpr Wide QUAD_FRACTION_MASK = (Wide{1} << QUAD_FRACTION_BITS) - 1;

Wide quad_bits(long double value) {
    Wide bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

SoftExtended::SoftExtended(long double value) {
    const Wide bits = quad_bits(value);
    const bool negative = (bits >> 127) != 0;
    const int biased = static_cast<int>(bits >> QUAD_FRACTION_BITS) & MAX_BIASED;
    const Wide fraction = bits & QUAD_FRACTION_MASK;
    const std::uint16_t sign = negative ? 0x8000 : 0;
    if (biased == MAX_BIASED) {
        std::uint64_t sig = static_cast<std::uint64_t>(fraction >> 49);
        // A NaN whose payload lies only in the bits dropped stays a NaN.
        if (fraction != 0 && sig == 0) sig = 1;
        *this = from_bits(sign | MAX_BIASED, INTEGER_BIT | sig);
    } else if (biased == 0 && fraction == 0) {
        *this = from_bits(sign, 0);
    } else {
        const Wide sig = biased == 0 ? fraction : (Wide{1} << QUAD_FRACTION_BITS) | fraction;
        unsigned flags = 0;
        *this = round_pack(negative, (biased == 0 ? 1 : biased) - BIAS - QUAD_FRACTION_BITS + 127,
                           sig, flags);
    }
}

SoftExtended::operator long double() const {
    const Operand op = unpack(*this);
    Wide bits = Wide{op.negative} << 127;
    switch (op.kind) {
        case Kind::ZERO:
            break;
        case Kind::INFINITE:
            bits |= Wide{MAX_BIASED} << QUAD_FRACTION_BITS;
            break;
        case Kind::NAN_VALUE:
        case Kind::UNSUPPORTED:
            bits |= Wide{MAX_BIASED} << QUAD_FRACTION_BITS |
                    Wide{(significand_ & ~INTEGER_BIT) | QUIET_BIT} << 49;
            break;
        case Kind::FINITE:
            if (op.exponent >= 1 - BIAS) {
                bits |= Wide{static_cast<unsigned>(op.exponent + BIAS)} << QUAD_FRACTION_BITS |
                        ((Wide{op.sig} << 49) & QUAD_FRACTION_MASK);
            } else {
                // Below the smallest normal: a binary128 denormal, still exact.
                // The shift drops only zeros: an extended denormal has 63 bits.
                const int shift = op.exponent - 63 + 16494;
                bits |= shift >= 0 ? Wide{op.sig} << shift : Wide{op.sig >> -shift};
            }
            break;
    }
    long double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

#else
#error "long double is neither the x87 format nor binary128: printing extended values needs one"
#endif

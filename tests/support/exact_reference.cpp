/*
 * Carries out extended and Real48 arithmetic on GMP rationals. number_value and table_entry apply
 * round_extended after single operations, because where a rounding falls decides the last bits of
 * the result. Table values also pass through real48_of and back through value_of, which cuts them
 * to 40 significant bits midway. Overflow travels in a bool that round_extended sets but does not
 * clear, so a caller starts it at false and tests it once after a whole chain.
 */
#include "support/exact_reference.h"

#include <cstdlib>
#include <regex>
#include <string>

namespace exact {

namespace {

static_assert(sizeof(unsigned long) == 8, "significands pass through unsigned long");

constexpr long MIN_NORMAL_EXPONENT = -16382;
constexpr long MAX_EXPONENT = 16383;
constexpr int SIGNIFICAND_BITS = 64;

mpq_class power_of_two(long e) {
    mpq_class result = 1;
    if (e >= 0) {
        mpq_mul_2exp(result.get_mpq_t(), result.get_mpq_t(), static_cast<unsigned long>(e));
    } else {
        mpq_div_2exp(result.get_mpq_t(), result.get_mpq_t(), static_cast<unsigned long>(-e));
    }
    return result;
}

// The numerator and denominator of a · 2^shift.
void scaled(const mpq_class& a, long shift, mpz_class& num, mpz_class& den) {
    num = a.get_num();
    den = a.get_den();
    if (shift >= 0) {
        mpz_mul_2exp(num.get_mpz_t(), num.get_mpz_t(), static_cast<unsigned long>(shift));
    } else {
        mpz_mul_2exp(den.get_mpz_t(), den.get_mpz_t(), static_cast<unsigned long>(-shift));
    }
}

// floor(log2(a)) for a > 0.
long binary_exponent(const mpq_class& a) {
    // With n and d bits in the numerator and denominator, the quotient lies strictly between
    // 2^(n-d-1) and 2^(n-d+1), so one comparison settles the floor. For 4/7 both have 3 bits, e is
    // 0, and 4 < 7 gives -1.
    const long e = static_cast<long>(mpz_sizeinbase(a.get_num_mpz_t(), 2)) -
                   static_cast<long>(mpz_sizeinbase(a.get_den_mpz_t(), 2));
    mpz_class num, den;
    scaled(a, -e, num, den);
    return num < den ? e - 1 : e;
}

// a · 2^shift split into its integer part and whether the rest is below, at
// or above one half (-1, 0, 1).
void split(const mpq_class& a, long shift, mpz_class& whole, int& half) {
    mpz_class num, den, remainder;
    scaled(a, shift, num, den);
    mpz_fdiv_qr(whole.get_mpz_t(), remainder.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
    // Doubling the remainder compares it with one half without a division: 7/4 leaves 3, and 6
    // against 4 is above half.
    mpz_mul_2exp(remainder.get_mpz_t(), remainder.get_mpz_t(), 1);
    half = cmp(remainder, den);
}

}  // namespace

mpq_class round_extended(const mpq_class& x, bool& overflow) {
    // Zero has no binary exponent, so it must leave before binary_exponent is called.
    if (x == 0) return 0;
    const mpq_class a = abs(x);
    long e = binary_exponent(a);
    // Below the normal range the spacing stays that of the smallest normal.
    if (e < MIN_NORMAL_EXPONENT) e = MIN_NORMAL_EXPONENT;
    mpz_class whole;
    int half;
    // For a normal value this shift puts whole in 2^63 to 2^64 - 1; below the normal range e was
    // raised, so whole has fewer bits and precision is lost gradually.
    split(a, SIGNIFICAND_BITS - 1 - e, whole, half);
    if (half > 0 || (half == 0 && mpz_odd_p(whole.get_mpz_t()))) ++whole;
    // Rounding up to 2^64 moves into the next binade.
    const long top = mpz_sizeinbase(whole.get_mpz_t(), 2) > SIGNIFICAND_BITS ? e + 1 : e;
    // The result is still returned as a finite rational beyond the range, so the flag is the only
    // sign of overflow.
    if (top > MAX_EXPONENT) overflow = true;
    // The scale uses e rather than top: when whole has become 2^64, the product is already the
    // right power of two.
    mpq_class rounded = power_of_two(e - (SIGNIFICAND_BITS - 1));
    rounded *= mpq_class(whole);
    return x < 0 ? mpq_class(-rounded) : rounded;
}

ExtendedBits bits_of(const mpq_class& rounded) {
    ExtendedBits bits;
    if (rounded == 0) return bits;
    const mpq_class a = abs(rounded);
    const long e = binary_exponent(a);
    // Subnormals share the scale of the smallest normal but are stored with exponent field 0,
    // while that normal itself has field 1; value_of undoes this by mapping field 0 to the same
    // exponent.
    const long stored = e < MIN_NORMAL_EXPONENT ? MIN_NORMAL_EXPONENT : e;
    const mpq_class significand = a * power_of_two(SIGNIFICAND_BITS - 1 - stored);
    // Only a rounded value has an exact 64-bit significand.
    if (significand.get_den() != 1) std::abort();
    bits.significand = significand.get_num().get_ui();
    const long biased = e < MIN_NORMAL_EXPONENT ? 0 : e + MAX_EXPONENT;
    bits.sign_exponent = static_cast<std::uint16_t>((rounded < 0 ? 0x8000 : 0) | biased);
    return bits;
}

mpq_class value_of(const ExtendedBits& finite) {
    const long biased = finite.sign_exponent & 0x7FFF;
    const long e = biased == 0 ? MIN_NORMAL_EXPONENT : biased - MAX_EXPONENT;
    mpq_class value = mpq_class(mpz_class(static_cast<unsigned long>(finite.significand))) *
                      power_of_two(e - (SIGNIFICAND_BITS - 1));
    return (finite.sign_exponent & 0x8000) ? mpq_class(-value) : value;
}

std::optional<Real48Bytes> real48_of(const mpq_class& x) {
    Real48Bytes r{};
    const mpq_class a = abs(x);
    // The test comes before rounding, so a magnitude just under 2^-128 becomes zero instead of
    // rounding up to it. It also keeps zero away from binary_exponent.
    if (a < power_of_two(-128)) return r;
    long e = binary_exponent(a);
    mpz_class whole;
    int half;
    split(a, 39 - e, whole, half);
    if (half >= 0) ++whole;
    // Rounding up can carry out of the 40 bits; halving to 2^39 and raising the exponent keeps the
    // value and leaves a fraction of zero.
    if (whole == mpz_class(1) << 40) {
        whole >>= 1;
        ++e;
    }
    // Checked after the carry, which may itself push e past 126. The smallest e, -128, gives
    // exponent byte 1, so byte 0 stays free to mean zero; 1.0 gives 129.
    if (e + 129 > 255) return std::nullopt;
    r[0] = static_cast<std::uint8_t>(e + 129);
    // The leading one is implied and not stored. The remaining 39 bits go out lowest byte first
    // and leave the top bit of r[5] clear for the sign.
    mpz_class fraction = whole - (mpz_class(1) << 39);
    for (int i = 1; i <= 5; ++i) {
        r[i] = static_cast<std::uint8_t>(fraction.get_ui() & 0xFF);
        fraction >>= 8;
    }
    if (x < 0) r[5] |= 0x80;
    return r;
}

mpq_class value_of(const Real48Bytes& r) {
    // An exponent byte of 0 means zero whatever the other bytes hold.
    if (r[0] == 0) return 0;
    mpz_class fraction = 0;
    for (int i = 5; i >= 1; --i) fraction = fraction * 256 + (i == 5 ? r[i] & 0x7F : r[i]);
    const mpz_class significand = (mpz_class(1) << 39) + fraction;
    const mpq_class value = mpq_class(significand) * power_of_two(r[0] - 129L - 39);
    return (r[5] & 0x80) ? mpq_class(-value) : value;
}

std::optional<ExtendedBits> number_value(std::string_view token) {
    static const std::regex SYNTAX(
        R"(([+-]?)([0-9]*)(\.([0-9]*))?([Ee]([+-]?)(\$([0-9A-Fa-f]+)|([0-9]+)))?)");
    std::match_results<std::string_view::const_iterator> m;
    if (token.size() > 64 || !std::regex_match(token.begin(), token.end(), m, SYNTAX)) {
        return std::nullopt;
    }
    const std::string whole_digits = m[2].str();
    const std::string fraction_digits = m[4].str();
    // The pattern lets both digit groups be empty, so a bare sign or exponent is refused here. A
    // lone point passes and reads as zero.
    if (whole_digits.empty() && !m[3].matched) return std::nullopt;

    mpz_class exponent = 0;
    if (m[8].matched) {
        exponent = mpz_class(m[8].str(), 16);
        if (exponent >= mpz_class(1) << 32) return std::nullopt;
        // Hexadecimal exponents wrap as 32-bit two's complement, so $FFFFFFFF is -1; a minus sign
        // in front is applied afterwards and makes it 1.
        if (exponent >= mpz_class(1) << 31) exponent -= mpz_class(1) << 32;
    } else if (m[9].matched) {
        exponent = mpz_class(m[9].str(), 10);
    }
    if (m[6].str() == "-") exponent = -exponent;
    if (exponent < -4998 || exponent > 4998) return std::nullopt;

    bool overflow = false;
    mpq_class value = 0;
    // Fraction digits are gathered as if they were whole ones and n makes up for them: 12.5
    // becomes 125 with n = -1. Past 64 bits, rounding at each digit can differ from rounding the
    // full decimal once.
    for (const char c : whole_digits + fraction_digits) {
        value = round_extended(round_extended(value * 10, overflow) + (c - '0'), overflow);
    }

    // The flag can be dropped because n is at most 4096 here, and 10^4096 is well inside the
    // extended range.
    const auto rounded_ten_to = [&](unsigned long n) {
        mpz_class power;
        mpz_ui_pow_ui(power.get_mpz_t(), 10, n);
        bool ignored = false;
        return round_extended(mpq_class(power), ignored);
    };
    long n = exponent.get_si() - static_cast<long>(fraction_digits.size());
    // Taking out 10^4096 first keeps the remaining power representable: 10^4990 alone would exceed
    // the range as a divisor, though the quotient may not.
    if (n > 4096) {
        value = round_extended(value * rounded_ten_to(4096), overflow);
        n -= 4096;
    } else if (n < -4096) {
        value = round_extended(value / rounded_ten_to(4096), overflow);
        n += 4096;
    }
    const unsigned long magnitude = static_cast<unsigned long>(n < 0 ? -n : n);
    mpz_class small_power;
    mpz_ui_pow_ui(small_power.get_mpz_t(), 10, magnitude % 8);
    mpq_class power(small_power);
    // The power is built from 10^(magnitude % 8), which is exact, and the rounded powers 10^8,
    // 10^16, 10^32 and so on picked by the bits of magnitude / 8. For 902 that is 10^6, then
    // 10^128, 10^256 and 10^512.
    for (unsigned long k = 0; (magnitude / 8) >> k != 0; ++k) {
        if (((magnitude / 8) >> k) & 1) {
            power = round_extended(power * rounded_ten_to(8UL << k), overflow);
        }
    }
    value = round_extended(n >= 0 ? mpq_class(value * power) : mpq_class(value / power), overflow);
    if (overflow) return std::nullopt;

    ExtendedBits bits = bits_of(value);
    // The sign is applied to the bits and not to the rational, which has no negative zero; -0
    // therefore keeps its sign bit.
    if (m[1].str() == "-") bits.sign_exponent ^= 0x8000;
    return bits;
}

namespace {

// Entry k of the table whose first frequency is fl and whose step is step.
Entry table_entry(const mpq_class& fl, const mpq_class& step, int k, bool& overflow) {
    const auto r = [&](const mpq_class& x) { return round_extended(x, overflow); };
    // 2π from fifty decimals and 10^-6, each rounded once.
    static const mpq_class TWO_PI = [] {
        bool ignored = false;
        return round_extended(2 * mpq_class("314159265358979323846264338327950288419716939937510/"
                                            "100000000000000000000000000000000000000000000000000"),
                              ignored);
    }();
    static const mpq_class CAPACITANCE = [] {
        bool ignored = false;
        return round_extended(mpq_class(1, 1000000), ignored);
    }();

    Entry entry;
    // The offset is step times k, not a running sum, so an entry does not depend on the ones
    // before it. value() throws if the frequency does not fit.
    entry.frequency = real48_of(r(fl + r(step * k))).value();
    const std::optional<Real48Bytes> omega = real48_of(r(value_of(entry.frequency) * TWO_PI));
    if (!omega) {
        // The frequency is kept, while re and im stay all zero bytes.
        entry.too_large = true;
        return entry;
    }
    // From here x is the angular frequency times 1000 times 10^-6, and the response jx / (1 + jx)
    // splits into x² / (1 + x²) and x / (1 + x²). Regrouping these products would move the
    // roundings.
    const mpq_class x = r(r(value_of(*omega) * 1000) * CAPACITANCE);
    const mpq_class q = r(x * x);
    const mpq_class den = r(q + 1);
    entry.re = real48_of(r(q / den)).value();
    entry.im = real48_of(r(x / den)).value();
    return entry;
}

// The difference is rounded before the division, so entry 500 may miss fh in its last bits.
mpq_class table_step(const mpq_class& fl, const mpq_class& fh, bool& overflow) {
    return round_extended(round_extended(fh - fl, overflow) / 500, overflow);
}

}  // namespace

Entry response_entry(const Real48Bytes& f_low, const Real48Bytes& f_high, int k) {
    bool overflow = false;
    const mpq_class fl = value_of(f_low);
    const Entry entry = table_entry(fl, table_step(fl, value_of(f_high), overflow), k, overflow);
    // Real48 magnitudes stay below 2^127, far inside the extended range, so an overflow here means
    // the model itself is broken.
    if (overflow) std::abort();
    return entry;
}

std::vector<Entry> response_entries(const Real48Bytes& f_low, const Real48Bytes& f_high) {
    bool overflow = false;
    const mpq_class fl = value_of(f_low);
    const mpq_class step = table_step(fl, value_of(f_high), overflow);
    std::vector<Entry> entries;
    for (int k = 1; k <= 500; ++k) entries.push_back(table_entry(fl, step, k, overflow));
    if (overflow) std::abort();
    return entries;
}

}  // namespace exact

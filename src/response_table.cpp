// The response table of the CR high-pass and the Real48 format it is stored in.
#include "response_table.h"

#include <cstdint>

#include "platform/runtime_error.h"

Real48 f_low;
Real48 f_high;
ResponsePoint response_table[POINT_COUNT];
void (*response_entry_stored)(std::int16_t k) = nullptr;

namespace {

// Extended exponent bias 16383 less Real48 bias 129: a biased extended
// exponent of 16254 or less is below 2^-128.
constexpr int EXPONENT_OFFSET = 16254;
constexpr std::uint64_t FRACTION_MASK = (std::uint64_t{1} << 39) - 1;
constexpr std::uint64_t SIGNIFICAND_ONE = std::uint64_t{1} << 39;

// Built from their bits: a decimal literal would leave the last bit of each
// to the compiler's conversion.
const Extended TWO_PI = extended_from_bits(0x4001, 0xC90FDAA22168C235);
const Extended CAPACITANCE = extended_from_bits(0x3FEB, 0x8637BD05AF6C69B6);
constexpr Extended RESISTANCE = 1000;

}  // namespace

// Not inlined, so that a value too large names the place behind the store
// that failed.
__attribute__((noinline, noclone)) Real48 extended_to_real48(Extended value) {
    const std::uint16_t sign_exponent = extended_sign_exponent(value);
    const std::uint64_t significand = extended_significand(value);
    const int biased = sign_exponent & 0x7FFF;
    const std::uint8_t sign = static_cast<std::uint8_t>((sign_exponent >> 15) << 7);

    // Decided before rounding: a value just below 2^-128 stays 0 even where
    // rounding would lift it to 2^-128, and -0 is written as +0.
    if (biased <= EXPONENT_OFFSET) return Real48{};
    int exponent = biased - EXPONENT_OFFSET;
    if (exponent >= 256) {
        run_error_at(ERROR_FLOAT_OVERFLOW, CALLER_PLACE);
    }

    // 40 bits with the leading 1; adding the first bit dropped rounds ties
    // away from zero.
    std::uint64_t kept = (significand >> 24) + ((significand >> 23) & 1);
    if (kept >> 40) {
        kept = SIGNIFICAND_ONE;
        ++exponent;
        if (exponent >= 256) {
            run_error_at(ERROR_FLOAT_OVERFLOW, CALLER_PLACE);
        }
    }

    const std::uint64_t fraction = kept & FRACTION_MASK;
    Real48 result;
    result.bytes[0] = static_cast<std::uint8_t>(exponent);
    for (int i = 1; i <= 5; ++i) {
        result.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
    }
    result.bytes[5] |= sign;
    return result;
}

Extended real48_to_extended(Real48 value) {
    if (value.bytes[0] == 0) return 0.0L;
    std::uint64_t fraction = 0;
    for (int i = 5; i >= 1; --i) fraction = fraction << 8 | value.bytes[i];
    const std::uint16_t sign = (fraction >> 39) & 1;
    const std::uint64_t significand = (SIGNIFICAND_ONE | (fraction & FRACTION_MASK)) << 24;
    return extended_from_bits(
        static_cast<std::uint16_t>(sign << 15 | (value.bytes[0] + EXPONENT_OFFSET)), significand);
}

Real48 sample_frequency(std::int16_t k) {
    check_stack(0);
    const Extended fl = real48_to_extended(f_low);
    const Extended fh = real48_to_extended(f_high);
    // Divided before multiplied, fl added last: each step rounds on its own.
    const Extended d = fh - fl;
    const Extended s = d / 500.0L;
    const Extended t = s * k;
    const Extended u = fl + t;
    return extended_to_real48(u);
}

void compute_response() {
    Real48 omega;
    std::int16_t k;
    check_stack(sizeof omega + sizeof k);
    for (k = 1; k <= POINT_COUNT; ++k) {
        omega = sample_frequency(k);
        omega = extended_to_real48(real48_to_extended(omega) * TWO_PI);

        // From the stored omega, not from the extended product above.
        const Extended x = (real48_to_extended(omega) * RESISTANCE) * CAPACITANCE;
        const Extended q = x * x;
        const Extended den = q + 1.0L;

        check_index(k, 1, POINT_COUNT);
        response_table[k - 1].re = extended_to_real48(q / den);
        check_index(k, 1, POINT_COUNT);
        response_table[k - 1].im = extended_to_real48(x / den);
        if (response_entry_stored) response_entry_stored(k);
    }
}

// The set-up, the bits and the held traps where Extended is the software
// format: no floating-point unit is involved, so nothing differs from one
// processor to another.
#include "platform/extended.h"
#include "platform/runtime_error.h"

void setup_floating_point() {
    soft_extended::clear_raised();
    soft_extended::set_trapped(soft_extended::FLAG_TRAPPED);
}

Extended extended_from_bits(std::uint16_t sign_exponent, std::uint64_t significand) {
    return Extended::from_bits(sign_exponent, significand);
}

std::uint16_t extended_sign_exponent(Extended value) {
    return value.sign_exponent();
}

std::uint64_t extended_significand(Extended value) {
    return value.significand();
}

TrapsHeld::TrapsHeld() : saved_{soft_extended::trapped(), 0} {
    soft_extended::clear_raised();
    soft_extended::set_trapped(0);
}

TrapsHeld::~TrapsHeld() {
    if (!released_) release();
}

TrapsHeld::Raised TrapsHeld::release() {
    const unsigned raised = soft_extended::raised();
    soft_extended::clear_raised();
    soft_extended::set_trapped(saved_[0]);
    released_ = true;
    return Raised{(raised & soft_extended::FLAG_INVALID) != 0,
                  (raised & soft_extended::FLAG_ZERO_DIVIDE) != 0,
                  (raised & soft_extended::FLAG_OVERFLOW) != 0};
}

__attribute__((noinline)) std::int32_t round_to_int32(Extended value) {
    // The inexact flag of the rounding is masked and raises nothing.
    unsigned flags = 0;
    const Extended rounded = soft_extended::round_to_integral(value, flags);
    const int biased = rounded.sign_exponent() & 0x7FFF;
    const bool negative = rounded.sign_exponent() & 0x8000;
    const std::uint64_t significand = rounded.significand();
    // Outside the range, infinities and NaNs among them, and a signalling NaN
    // alike are invalid.
    if (flags & soft_extended::FLAG_INVALID || biased > 16383 + 31) {
        run_error_at(ERROR_INVALID_OPERATION, CALLER_PLACE);
    }
    if (biased == 0) return 0;
    const std::uint64_t magnitude = significand >> (16383 + 63 - biased);
    if (magnitude > (negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1)) {
        run_error_at(ERROR_INVALID_OPERATION, CALLER_PLACE);
    }
    return static_cast<std::int32_t>(negative ? 0 - magnitude : magnitude);
}

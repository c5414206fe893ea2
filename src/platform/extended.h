// The 80-bit extended format and the floating-point unit's set-up.
#pragma once

#include <cstdint>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "crlocus needs long double to be the x87 80-bit extended format (x86-64 Linux)");

using Extended = long double;

// Round to nearest even, 64-bit precision; traps on invalid operation,
// division by zero and overflow; underflow and inexact masked. Installs the
// trap handler (removed at the end of the run).
void setup_floating_point();

// The extended value with the given sign-and-exponent word and significand.
Extended extended_from_bits(std::uint16_t sign_exponent, std::uint64_t significand);
std::uint16_t extended_sign_exponent(Extended value);
std::uint64_t extended_significand(Extended value);

// Evaluation with the traps held off: the flags are cleared and the traps
// masked on construction; release() clears the flags again, restores the
// trap mask and tells what was raised meanwhile.
class TrapsHeld final {
public:
    TrapsHeld();
    ~TrapsHeld();
    TrapsHeld(const TrapsHeld&) = delete;
    TrapsHeld& operator=(const TrapsHeld&) = delete;

    struct Raised {
        bool invalid = false;
        bool division_by_zero = false;
        bool overflow = false;
    };
    Raised release();

private:
    std::uint16_t saved_control_ = 0;
    std::uint32_t saved_mxcsr_ = 0;
    bool released_ = false;
};

// Rounds to the nearest 32-bit integer, ties to even, as the floating-point
// unit does; a value outside the 32-bit range is an invalid operation (207).
std::int32_t round_to_int32(Extended value);

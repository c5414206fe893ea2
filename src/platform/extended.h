// The 80-bit extended format and its set-up: the x87 unit's long double, or
// the same format in software (chosen when the build is configured).
#pragma once

#include <cstdint>
#include <limits>

#if CRLOCUS_EXTENDED_SOFT
#include "platform/soft_extended.h"
using Extended = SoftExtended;
#else
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "the x87 build needs long double to be the x87 80-bit format; "
              "configure with -DCRLOCUS_EXTENDED=soft");
using Extended = long double;
#endif

// Round to nearest even, 64-bit precision; traps on invalid operation,
// division by zero and overflow; underflow and inexact masked. On the x87
// unit it installs the trap handler (removed at the end of the run).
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

    // Arithmetic whose operands pass through here after the construction,
    // and whose result passes through here before release(), happens while
    // the traps are held: no compiler may move it past either point.
    template <typename T>
    void fence(T& value) {
        asm volatile("" : "+m"(value) : : "memory");
    }

    struct Raised {
        bool invalid = false;
        bool division_by_zero = false;
        bool overflow = false;
    };
    Raised release();

  private:
    // The trap set-up to restore: control words, or the software traps.
    std::uint32_t saved_[2] = {};
    bool released_ = false;
};

// Rounds to the nearest 32-bit integer, ties to even, as the floating-point
// unit does; a value outside the 32-bit range is an invalid operation (207).
std::int32_t round_to_int32(Extended value);

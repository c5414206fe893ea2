// Extended values at the ends of the range, and what TrapsHeld saw raised
// as a child says it ("izo|", "-" for each not raised), for the tests that
// trap in a child.
#pragma once

#include "platform/extended.h"
#include "support/runtime_child.h"

inline const Extended EXTENDED_MAX = extended_from_bits(0x7FFE, 0xFFFFFFFFFFFFFFFF);
inline const Extended INFINITY_EXTENDED = extended_from_bits(0x7FFF, 0x8000000000000000);
inline const Extended NAN_EXTENDED = extended_from_bits(0x7FFF, 0xC000000000000000);

inline void say_raised(const TrapsHeld::Raised& raised) {
    say(raised.invalid ? "i" : "-");
    say(raised.division_by_zero ? "z" : "-");
    say(raised.overflow ? "o" : "-");
    say("|");
}

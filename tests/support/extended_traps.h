// Extended values at the ends of the range, and what TrapsHeld saw raised
// as a child says it ("izo|", "-" for each not raised), for the tests that
// trap in a child.
#pragma once

#include <gtest/gtest.h>

#include "platform/extended.h"
#include "support/opaque.h"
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

// An operation, what TrapsHeld says it raised, and the run-time error it
// ends the run with once the traps are back (CHILD_RETURNED: none).
struct HeldTrapCase {
    const char* name;
    void (*op)();
    const char* raised;
    int error;
};

// In a child: the set-up, the operation with the traps held, what was
// raised, arithmetic that raises nothing (the flags are gone), and the
// operation again with the traps back.
inline void expect_held_then_trapped(const HeldTrapCase& c) {
    SCOPED_TRACE(c.name);
    static void (*current)();
    current = c.op;
    const ChildRun run = run_in_child([] {
        setup_floating_point();
        TrapsHeld held;
        current();
        say_raised(held.release());
        opaque(opaque(Extended{1}) + opaque(Extended{1}));
        opaque(opaque(1.0) + opaque(1.0));
        current();
    });
    EXPECT_EQ(run.out.substr(0, 4), c.raised);
    EXPECT_EQ(run.exit_code, c.error);
    if (c.error != CHILD_RETURNED) {
        EXPECT_TRUE(is_report(run.out.substr(4), c.error)) << run.out;
    }
}

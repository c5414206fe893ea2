// The x87 and SSE units: their set-up, their traps and the places these name,
// and holding the traps off.
#include <emmintrin.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "platform/extended.h"
#include "platform/runtime_error.h"
#include "support/extended_traps.h"
#include "support/runtime_child.h"
#include "support/runtime_disassembly.h"

namespace {

// Each trap case is a function of its own so that the place can be looked up
// in its code. Results are stored: an unused division is deleted.
extern "C" {
__attribute__((noinline)) void x87_divide_by_zero() {
    volatile Extended one = 1, zero = 0;
    volatile Extended quotient = one / zero;
    (void)quotient;
}
__attribute__((noinline)) void x87_zero_by_zero() {
    volatile Extended zero = 0;
    volatile Extended quotient = zero / zero;
    (void)quotient;
}
__attribute__((noinline)) void x87_infinity_minus_infinity() {
    volatile Extended infinity = INFINITY_EXTENDED;
    volatile Extended difference = infinity - infinity;
    (void)difference;
}
__attribute__((noinline)) void x87_overflow() {
    volatile Extended huge = EXTENDED_MAX;
    volatile Extended product = huge * huge;
    (void)product;
}
__attribute__((noinline)) void sse_divide_by_zero() {
    volatile double one = 1, zero = 0;
    volatile double quotient = one / zero;
    (void)quotient;
}
__attribute__((noinline)) void sse_zero_by_zero() {
    volatile double zero = 0;
    volatile double quotient = zero / zero;
    (void)quotient;
}
__attribute__((noinline)) void sse_overflow() {
    volatile double huge = DBL_MAX;
    volatile double product = huge * huge;
    (void)product;
}
// One instruction, two exceptions: 0/0 in one lane, 1/0 in the other.
__attribute__((noinline)) void sse_invalid_and_zero_divide() {
    volatile double zero = 0, one = 1;
    volatile __m128d quotient = _mm_div_pd(_mm_set_pd(one, zero), _mm_set_pd(zero, zero));
    (void)quotient;
}
// 1/0 in one lane, an overflow in the other.
__attribute__((noinline)) void sse_zero_divide_and_overflow() {
    volatile double zero = 0, one = 1, huge = DBL_MAX, half = 0.5;
    volatile __m128d quotient = _mm_div_pd(_mm_set_pd(huge, one), _mm_set_pd(half, zero));
    (void)quotient;
}
}

struct TrapCase {
    const char* function;
    void (*body)();
    int error;
    const char* instruction;  // how the trapping instruction's name starts
};

const TrapCase TRAP_CASES[] = {
    {"x87_divide_by_zero", x87_divide_by_zero, 200, "fdiv"},
    {"x87_zero_by_zero", x87_zero_by_zero, 207, "fdiv"},
    {"x87_infinity_minus_infinity", x87_infinity_minus_infinity, 207, "fsub"},
    {"x87_overflow", x87_overflow, 205, "fmul"},
    {"sse_divide_by_zero", sse_divide_by_zero, 200, "divsd"},
    {"sse_zero_by_zero", sse_zero_by_zero, 207, "divsd"},
    {"sse_overflow", sse_overflow, 205, "mulsd"},
    {"sse_invalid_and_zero_divide", sse_invalid_and_zero_divide, 207, "divpd"},
    {"sse_zero_divide_and_overflow", sse_zero_divide_and_overflow, 200, "divpd"},
};

TEST(X87, TrapEndsTheRunNamingTheFailingInstruction) {
    for (const TrapCase& trap : TRAP_CASES) {
        SCOPED_TRACE(trap.function);
        static void (*current)();
        current = trap.body;
        const ChildRun run = run_in_child([] {
            setup_floating_point();
            current();
        });
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.exit_code, trap.error);
        EXPECT_EQ(run.out.rfind("Runtime error " + std::to_string(trap.error) + " at ", 0), 0u)
            << run.out;
        const std::string instruction = instruction_at(
            trap.function, reinterpret_cast<const void*>(trap.body), report_offset(run.out));
        EXPECT_EQ(instruction.rfind(trap.instruction, 0), 0u) << "at the place: " << instruction;
        EXPECT_EQ(run_in_child([] {
                      setup_floating_point();
                      current();
                  }).out,
                  run.out);
    }
}

// Flags raised while the traps were masked are all pending once they are
// unmasked; the next x87 instruction traps with all of them.
void raise_pending_x87_flags(bool with_invalid) {
    std::uint16_t control;
    asm volatile("fnstcw %0" : "=m"(control));
    const std::uint16_t masked = control | 0x0D;
    asm volatile("fldcw %0" : : "m"(masked));
    volatile Extended zero = 0, one = 1, huge = EXTENDED_MAX;
    volatile Extended quotient = one / zero;
    volatile Extended product = huge * huge;
    if (with_invalid) quotient = zero / zero;
    (void)quotient;
    (void)product;
    asm volatile("fldcw %0" : : "m"(control));
    volatile Extended next = one + one;
    (void)next;
}

TEST(X87, SeveralPendingExceptionsReportTheMostSerious) {
    const ChildRun all = run_in_child([] {
        setup_floating_point();
        raise_pending_x87_flags(true);
    });
    EXPECT_EQ(all.exit_code, 207);
    const ChildRun without_invalid = run_in_child([] {
        setup_floating_point();
        raise_pending_x87_flags(false);
    });
    EXPECT_EQ(without_invalid.exit_code, 200);
}

// Everything that is not trapped goes on quietly, rounded to a 64-bit (x87)
// or 53-bit (SSE) significand, to nearest even, with denormals kept.
void check_untrapped_arithmetic() {
    setup_floating_point();
    volatile Extended one = 1, three = 3;
    volatile Extended smallest_normal = extended_from_bits(0x0001, 0x8000000000000000);
    volatile Extended denormal = LDBL_TRUE_MIN;
    volatile Extended half_ulp = extended_from_bits(0x3FBF, 0x8000000000000000);  // 2^-64
    volatile Extended ulp = extended_from_bits(0x3FC0, 0x8000000000000000);       // 2^-63
    volatile double d_one = 1, d_half_ulp = 0x1p-53, d_tiny = DBL_MIN;

    if (!(smallest_normal * smallest_normal == 0)) say("x87 underflow;");
    if (one / three == 0) say("x87 inexact;");
    if (!(denormal + denormal == 2 * LDBL_TRUE_MIN)) say("x87 denormal;");
    if (!(one + ulp > 1)) say("x87 precision;");
    if (!(one + half_ulp == 1)) say("x87 tie;");
    if (!(one + (ulp + half_ulp) == one + 2 * ulp)) say("x87 tie up;");
    if (!(d_tiny * d_tiny == 0)) say("sse underflow;");
    if (!(d_tiny / 4 > 0)) say("sse flush to zero;");
    if (!(d_tiny / 4 * 4 == d_tiny)) say("sse denormals are zero;");
    if (!(d_one + d_half_ulp == 1)) say("sse tie;");
    if (!(d_one + 3 * d_half_ulp == 1 + 4 * d_half_ulp)) say("sse tie up;");
    say("done");
}

TEST(X87, SetUpTrapsOnlyTheThreeExceptionsAndRoundsToNearestEven) {
    const ChildRun run = run_in_child(check_untrapped_arithmetic);
    EXPECT_EQ(run.exit_code, CHILD_RETURNED);
    EXPECT_EQ(run.out, "done");
}

TEST(X87, SigfpeSentByAProcessIsNotATrap) {
    const ChildRun run = run_in_child([] {
        setup_floating_point();
        kill(getpid(), SIGFPE);
        say("still running");
    });
    EXPECT_EQ(run.exit_code, CHILD_RETURNED);
    EXPECT_EQ(run.out, "still running");
}

struct sigaction before_set_up;

TEST(X87, EndOfRunRemovesTheTrapHandler) {
    const ChildRun run = run_in_child([] {
        sigaction(SIGFPE, nullptr, &before_set_up);
        add_handler_remover([] {
            struct sigaction now;
            sigaction(SIGFPE, nullptr, &now);
            say(now.sa_handler == before_set_up.sa_handler ? "restored" : "still installed");
        });
        setup_floating_point();
        halt(0);
    });
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "restored");
}

// The trap cases' operations for TrapsHeld, and one that raises none of
// the trapped exceptions.
void inexact_op() {
    volatile Extended one = 1, three = 3;
    volatile Extended r = one / three;
    (void)r;
}

TEST(X87, TrapsHeldTellsWhatWasRaisedAndThenTrapsAgain) {
    for (const HeldTrapCase& c : {
             HeldTrapCase{"x87 zero divide", x87_divide_by_zero, "-z-|", 200},
             HeldTrapCase{"x87 invalid", x87_zero_by_zero, "i--|", 207},
             HeldTrapCase{"x87 overflow", x87_overflow, "--o|", 205},
             HeldTrapCase{"sse zero divide", sse_divide_by_zero, "-z-|", 200},
             HeldTrapCase{"sse invalid", sse_zero_by_zero, "i--|", 207},
             HeldTrapCase{"sse overflow", sse_overflow, "--o|", 205},
             HeldTrapCase{"inexact only", inexact_op, "---|", CHILD_RETURNED},
         })
        expect_held_then_trapped(c);
}

TEST(X87, TrapsHeldRestoresTheTrapsWhenLeftWithoutRelease) {
    const ChildRun run = run_in_child([] {
        setup_floating_point();
        {
            TrapsHeld held;
            x87_divide_by_zero();
        }
        volatile Extended one = 1;
        volatile Extended two = one + one;
        (void)two;
        say("quiet|");
        sse_divide_by_zero();
    });
    EXPECT_EQ(run.exit_code, 200);
    EXPECT_EQ(run.out.rfind("quiet|Runtime error 200 at ", 0), 0u) << run.out;
}

}  // namespace

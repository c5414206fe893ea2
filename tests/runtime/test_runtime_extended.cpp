// The extended type as the program sees it, whichever arithmetic serves it:
// its bits, holding the traps off, rounding to an integer, and a trap ending
// the run at the place of the operation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "platform/extended.h"
#include "platform/runtime_error.h"
#include "support/extended_traps.h"
#include "support/opaque.h"
#include "support/runtime_child.h"
#include "support/runtime_disassembly.h"

namespace {

const Extended TRUE_MIN = extended_from_bits(0x0000, 0x0000000000000001);

TEST(Extended, BitsTakeTheValueApartAndBackTogether) {
    const struct {
        Extended value;
        std::uint16_t sign_exponent;
        std::uint64_t significand;
    } cases[] = {
        {1, 0x3FFF, 0x8000000000000000},
        {-2, 0xC000, 0x8000000000000000},
        {Extended{1} / 10, 0x3FFB, 0xCCCCCCCCCCCCCCCD},
        {0.1, 0x3FFB, 0xCCCCCCCCCCCCD000},
        {6.2831853071795864770L, 0x4001, 0xC90FDAA22168C235},
        {-0.0, 0x8000, 0},
        {123456789012345678, 0x4037, 0xDB4DA5D31879A700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sign_exponent);
        EXPECT_EQ(extended_sign_exponent(c.value), c.sign_exponent);
        EXPECT_EQ(extended_significand(c.value), c.significand);
        const Extended rebuilt = extended_from_bits(c.sign_exponent, c.significand);
        EXPECT_EQ(extended_sign_exponent(rebuilt), c.sign_exponent);
        EXPECT_EQ(extended_significand(rebuilt), c.significand);
    }
}

// Converted for printing, every extended value keeps its exact value.
TEST(Extended, PrintsItsExactValue) {
    const struct {
        Extended value;
        const char* printed;
    } cases[] = {
        {extended_from_bits(0x4001, 0xC90FDAA22168C235), "6.28318530717958647703e+00"},
        {EXTENDED_MAX, "1.18973149535723176502e+4932"},
        {TRUE_MIN, "3.64519953188247460253e-4951"},
        {extended_from_bits(0x0000, 0x7FFFFFFFFFFFFFFF), "3.36210314311209350590e-4932"},
        {extended_from_bits(0x3FEB, 0x8637BD05AF6C69B6), "1.00000000000000000004e-06"},
        {-INFINITY_EXTENDED, "-inf"},
    };
    for (const auto& c : cases) {
        char text[64];
        std::snprintf(text, sizeof text, "%.20Le", static_cast<long double>(c.value));
        EXPECT_STREQ(text, c.printed);
    }
}

// Operations for TrapsHeld, each raising one of the trapped exceptions.
void zero_divide_op() {
    opaque(opaque(Extended{1}) / opaque(Extended{0}));
}
void invalid_op() {
    opaque(opaque(Extended{0}) / opaque(Extended{0}));
}
void overflow_op() {
    opaque(opaque(EXTENDED_MAX) * opaque(EXTENDED_MAX));
}
void inexact_and_underflow_op() {
    opaque(opaque(Extended{1}) / opaque(Extended{3}));
    opaque(opaque(TRUE_MIN) / opaque(Extended{3}));
}

TEST(Extended, TrapsHeldTellsWhatWasRaisedAndThenTrapsAgain) {
    for (const HeldTrapCase& c : {
             HeldTrapCase{"zero divide", zero_divide_op, "-z-|", 200},
             HeldTrapCase{"invalid", invalid_op, "i--|", 207},
             HeldTrapCase{"overflow", overflow_op, "--o|", 205},
             HeldTrapCase{"inexact and underflow", inexact_and_underflow_op, "---|",
                          CHILD_RETURNED},
         })
        expect_held_then_trapped(c);
}

TEST(Extended, NothingTrapsBeforeTheSetUp) {
    const ChildRun run = run_in_child([] {
        zero_divide_op();
        invalid_op();
        overflow_op();
        say("quiet");
    });
    EXPECT_EQ(run.exit_code, CHILD_RETURNED);
    EXPECT_EQ(run.out, "quiet");
}

TEST(Extended, RoundToInt32TiesToEven) {
    const Extended HALF_ULP_BELOW_HALF = extended_from_bits(0x3FFD, 0xFFFFFFFFFFFFFFFF);
    const Extended ULP_ABOVE_HALF = extended_from_bits(0x3FFE, 0x8000000000000001);
    const struct {
        Extended value;
        std::int32_t rounded;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {HALF_ULP_BELOW_HALF, 0},
        {ULP_ABOVE_HALF, 1},
        {123456.5, 123456},
        {123457.5, 123458},
        {TRUE_MIN, 0},
        {2147483647.0, 2147483647},
        {2147483647.4999, 2147483647},
        {-2147483647.5, -2147483648},
        {-2147483648.5, -2147483648},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(round_to_int32(c.value), c.rounded)
            << static_cast<double>(static_cast<long double>(c.value));
    }
}

}  // namespace

extern "C" __attribute__((noinline)) int place_of_rounding(Extended value) {
    return round_to_int32(value) + 1;
}

namespace {

TEST(Extended, RoundToInt32OutsideTheRangeIsAnInvalidOperationBehindTheCall) {
    const long long behind_call = offset_after_call(
        "place_of_rounding", reinterpret_cast<const void*>(place_of_rounding), "round_to_int32(");
    ASSERT_GE(behind_call, 0);
    const Extended TWO_31 = extended_from_bits(0x401E, 0x8000000000000000);
    for (const Extended value :
         {TWO_31 - Extended{0.5}, TWO_31, -TWO_31 - Extended{0.5} - TWO_31 / TWO_31 / TWO_31 / 2,
          -TWO_31 - 1, EXTENDED_MAX, INFINITY_EXTENDED, -INFINITY_EXTENDED, NAN_EXTENDED}) {
        SCOPED_TRACE(extended_sign_exponent(value));
        static Extended current;
        current = value;
        const ChildRun run = run_in_child([] {
            setup_floating_point();
            place_of_rounding(current);
        });
        EXPECT_EQ(run.exit_code, 207);
        EXPECT_EQ(report_offset(run.out), behind_call) << run.out;
    }
}

}  // namespace

#if CRLOCUS_EXTENDED_SOFT

// Each operation in a function of its own, so that the place behind its
// call can be found in the code.
extern "C" {
__attribute__((noinline)) Extended soft_place_of_divide(Extended a, Extended b) {
    return a / b;
}
__attribute__((noinline)) Extended soft_place_of_multiply(Extended a, Extended b) {
    return a * b;
}
__attribute__((noinline)) Extended soft_place_of_subtract(Extended a, Extended b) {
    return a - b;
}
__attribute__((noinline)) Extended soft_place_of_add(Extended a, Extended b) {
    return a + b;
}
__attribute__((noinline)) Extended soft_place_of_less(Extended a, Extended b) {
    return a < b ? a : b;
}
}

namespace {

TEST(Extended, ATrapEndsTheRunBehindTheCallOfTheOperation) {
    const Extended SIGNALLING_NAN = extended_from_bits(0x7FFF, 0xA000000000000000);
    const Extended DENORMAL = extended_from_bits(0x0000, 0x4000000000000000);
    const struct {
        const char* function;
        Extended (*body)(Extended, Extended);
        const char* callee;
        Extended a, b;
        int error;
    } cases[] = {
        {"soft_place_of_divide", soft_place_of_divide, "operator/(", 1, 0, 200},
        {"soft_place_of_divide", soft_place_of_divide, "operator/(", 0, 0, 207},
        // A denormal divided by zero: the denormal operand is masked.
        {"soft_place_of_divide", soft_place_of_divide, "operator/(", DENORMAL, 0, 200},
        {"soft_place_of_divide", soft_place_of_divide, "operator/(", EXTENDED_MAX, 0.5, 205},
        {"soft_place_of_multiply", soft_place_of_multiply, "operator*(", EXTENDED_MAX, 2, 205},
        {"soft_place_of_multiply", soft_place_of_multiply, "operator*(", INFINITY_EXTENDED, 0, 207},
        {"soft_place_of_subtract", soft_place_of_subtract, "operator-(", INFINITY_EXTENDED,
         INFINITY_EXTENDED, 207},
        {"soft_place_of_add", soft_place_of_add, "operator+(", SIGNALLING_NAN, 1, 207},
        {"soft_place_of_add", soft_place_of_add, "operator+(", EXTENDED_MAX, EXTENDED_MAX, 205},
        {"soft_place_of_less", soft_place_of_less, "operator<(", NAN_EXTENDED, 1, 207},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.error));
        static const std::remove_reference_t<decltype(cases[0])>* current;
        current = &c;
        const ChildRun run = run_in_child([] {
            setup_floating_point();
            current->body(current->a, current->b);
        });
        EXPECT_EQ(run.exit_code, c.error);
        EXPECT_TRUE(is_report(run.out, c.error)) << run.out;
        EXPECT_EQ(report_offset(run.out),
                  offset_after_call(c.function, reinterpret_cast<const void*>(c.body), c.callee))
            << run.out;
    }
}

}  // namespace

#endif

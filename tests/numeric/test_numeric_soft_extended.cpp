// The software extended format against the x87 unit itself: the same
// operands through both, result bits and exception flags compared operation
// by operation. First every pair of a set of boundary values (exponents at
// the edges of the range and of rounding, significands of all ones, single
// bits, near halfway, and the special encodings), then random operands.
//
// CRLOCUS_EXTENDED_RANDOM_OPS sets the random operations per operation
// (default 500000), for longer runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/soft_extended.h"

namespace {

using soft_extended::Order;

// Every exception masked, 64-bit precision, round to nearest even.
constexpr std::uint16_t X87_ALL_MASKED = 0x037F;
constexpr unsigned FLAGS = 0x3F;

volatile long double x87_a;
volatile long double x87_b;
volatile long double x87_result;
volatile bool x87_truth;
volatile std::int64_t x87_integer;

long double to_x87(SoftExtended v) {
    long double x = 0;
    const std::uint64_t sig = v.significand();
    const std::uint16_t se = v.sign_exponent();
    std::memcpy(&x, &sig, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &se, 2);
    return x;
}

SoftExtended from_x87(long double x) {
    std::uint64_t sig;
    std::uint16_t se;
    std::memcpy(&sig, &x, 8);
    std::memcpy(&se, reinterpret_cast<const char*>(&x) + 8, 2);
    return SoftExtended::from_bits(se, sig);
}

enum class Op { ADD, SUBTRACT, MULTIPLY, DIVIDE, EQUAL, LESS, LESS_EQUAL, ROUND, FROM_INTEGER };
const char* const OP_NAMES[] = {"add",         "subtract", "multiply",      "divide",
                                "equal",       "less",     "less or equal", "round to integral",
                                "from integer"};

// The flags are cleared before the operands are read and read after the
// result is stored; volatile accesses keep the operation between.
unsigned x87_run(Op op) {
    asm volatile("fnclex" : : : "memory");
    const long double a = x87_a;
    const long double b = x87_b;
    switch (op) {
        case Op::ADD:
            x87_result = a + b;
            break;
        case Op::SUBTRACT:
            x87_result = a - b;
            break;
        case Op::MULTIPLY:
            x87_result = a * b;
            break;
        case Op::DIVIDE:
            x87_result = a / b;
            break;
        case Op::EQUAL:
            x87_truth = a == b;
            break;
        case Op::LESS:
            x87_truth = a < b;
            break;
        case Op::LESS_EQUAL:
            x87_truth = a <= b;
            break;
        case Op::ROUND: {
            long double rounded;
            asm("frndint" : "=t"(rounded) : "0"(a));
            x87_result = rounded;
            break;
        }
        case Op::FROM_INTEGER:
            x87_result = static_cast<long double>(x87_integer);
            break;
    }
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    return status & FLAGS;
}

struct Outcome {
    SoftExtended value;
    bool truth = false;
    unsigned flags = 0;
};

bool same(const Outcome& x, const Outcome& y, Op op) {
    if (x.flags != y.flags) return false;
    if (op == Op::EQUAL || op == Op::LESS || op == Op::LESS_EQUAL) return x.truth == y.truth;
    return x.value.sign_exponent() == y.value.sign_exponent() &&
           x.value.significand() == y.value.significand();
}

Outcome soft_run(Op op, SoftExtended a, SoftExtended b, std::int64_t integer) {
    Outcome out;
    switch (op) {
        case Op::ADD:
            out.value = soft_extended::add(a, b, out.flags);
            break;
        case Op::SUBTRACT:
            out.value = soft_extended::subtract(a, b, out.flags);
            break;
        case Op::MULTIPLY:
            out.value = soft_extended::multiply(a, b, out.flags);
            break;
        case Op::DIVIDE:
            out.value = soft_extended::divide(a, b, out.flags);
            break;
        case Op::EQUAL:
            out.truth = soft_extended::compare(a, b, true, out.flags) == Order::EQUAL;
            break;
        case Op::LESS:
            out.truth = soft_extended::compare(a, b, false, out.flags) == Order::LESS;
            break;
        case Op::LESS_EQUAL: {
            const Order order = soft_extended::compare(a, b, false, out.flags);
            out.truth = order == Order::LESS || order == Order::EQUAL;
            break;
        }
        case Op::ROUND:
            out.value = soft_extended::round_to_integral(a, out.flags);
            break;
        case Op::FROM_INTEGER:
            out.value = SoftExtended(integer);
            break;
    }
    return out;
}

Outcome hard_run(Op op, SoftExtended a, SoftExtended b, std::int64_t integer) {
    x87_a = to_x87(a);
    x87_b = to_x87(b);
    x87_integer = integer;
    Outcome out;
    out.flags = x87_run(op);
    out.value = from_x87(x87_result);
    out.truth = x87_truth;
    return out;
}

std::string describe(SoftExtended v) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%016llX", v.sign_exponent(),
                  static_cast<unsigned long long>(v.significand()));
    return text;
}

std::string describe(const Outcome& o) {
    char flags[8];
    std::snprintf(flags, sizeof flags, "%02X", o.flags);
    return describe(o.value) + (o.truth ? " true" : " false") + " flags " + flags;
}

// Counts the operations and the differences, and keeps the first few.
struct Tally {
    std::uint64_t operations = 0;
    std::uint64_t differences = 0;
    std::vector<std::string> shown;

    void check(Op op, SoftExtended a, SoftExtended b, std::int64_t integer = 0) {
        ++operations;
        const Outcome soft = soft_run(op, a, b, integer);
        const Outcome hard = hard_run(op, a, b, integer);
        if (same(soft, hard, op)) return;
        ++differences;
        if (shown.size() < 12) {
            shown.push_back(std::string(OP_NAMES[static_cast<int>(op)]) + " " + describe(a) + " " +
                            describe(b) + " " + std::to_string(integer) + ": soft " +
                            describe(soft) + ", x87 " + describe(hard));
        }
    }
};

void expect_no_differences(const Tally& tally) {
    for (const std::string& s : tally.shown) ADD_FAILURE() << s;
    EXPECT_EQ(tally.differences, 0u) << "of " << tally.operations;
}

const std::uint16_t EXPONENTS[] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x001F, 0x0020, 0x003E, 0x003F, 0x0040, 0x0041,
    0x007F, 0x0080, 0x1FFF, 0x2000, 0x2001, 0x3F3E, 0x3FBE, 0x3FBF, 0x3FC0, 0x3FFD,
    0x3FFE, 0x3FFF, 0x4000, 0x4001, 0x401D, 0x401E, 0x403E, 0x403F, 0x4040, 0x407F,
    0x5FFD, 0x5FFE, 0x5FFF, 0x6000, 0x7FBE, 0x7FBF, 0x7FFD, 0x7FFE, 0x7FFF,
};

const std::uint64_t SIGNIFICANDS[] = {
    0x8000000000000000, 0x8000000000000001, 0x8000000000000002, 0x8000000000000003,
    0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFE, 0xFFFFFFFF00000000, 0xC000000000000000,
    0xC000000000000001, 0xA000000000000000, 0x8000000080000000, 0x80000000FFFFFFFF,
    0x8000000100000000, 0xAAAAAAAAAAAAAAAA, 0xD555555555555555, 0x8000000000000800,
    0x80000000000007FF, 0xBFFFFFFFFFFFFFFF, 0x4000000000000000, 0x0000000000000001,
    0x7FFFFFFFFFFFFFFF, 0x0000000100000000, 0x0000000000000000,
};

// Both signs of every exponent with every significand: normals, denormals
// and pseudo-denormals, zeros, infinities, NaNs, and the encodings the unit
// refuses (unnormals, pseudo-infinities and pseudo-NaNs).
std::vector<SoftExtended> boundary_values() {
    std::vector<SoftExtended> values;
    for (const std::uint16_t exponent : EXPONENTS) {
        for (const std::uint64_t significand : SIGNIFICANDS) {
            for (const std::uint16_t sign : {0x0000, 0x8000}) {
                values.push_back(SoftExtended::from_bits(sign | exponent, significand));
            }
        }
    }
    return values;
}

std::uint64_t random_operations() {
    const char* text = std::getenv("CRLOCUS_EXTENDED_RANDOM_OPS");
    return text ? std::strtoull(text, nullptr, 10) : 500000;
}

// Random significands with their integer bit, exponents near the boundaries
// or anywhere, and now and then raw random bits.
SoftExtended random_value(std::mt19937_64& random) {
    std::uint64_t significand = random() | (std::uint64_t{1} << 63);
    switch (random() % 8) {
        case 0:  // few bits set
            significand = (std::uint64_t{1} << 63) | (std::uint64_t{1} << (random() % 63)) |
                          (std::uint64_t{1} << (random() % 63));
            break;
        case 1:  // runs of ones at the bottom: near halfway after a shift
            significand |= (std::uint64_t{1} << (random() % 64)) - 1;
            break;
        case 2:
            significand = random();
            break;
    }
    std::uint16_t exponent;
    switch (random() % 4) {
        case 0:
            exponent = static_cast<std::uint16_t>(random() % 0x8000);
            break;
        case 1:
            exponent = static_cast<std::uint16_t>(0x3FFF - 80 + random() % 160);
            break;
        default: {
            const int near = EXPONENTS[random() % std::size(EXPONENTS)];
            const int offset = static_cast<int>(random() % 130) - 65;
            exponent = static_cast<std::uint16_t>(std::clamp(near + offset, 0, 0x7FFF));
            break;
        }
    }
    if (exponent == 0 && random() % 2) significand >>= 1 + random() % 63;
    const std::uint16_t sign = random() % 2 ? 0x8000 : 0;
    return SoftExtended::from_bits(sign | exponent, significand);
}

class SoftExtendedAgainstX87 : public ::testing::Test {
  protected:
    void SetUp() override {
        asm volatile("fnstcw %0" : "=m"(saved_control_));
        asm volatile("fldcw %0" : : "m"(X87_ALL_MASKED));
    }
    void TearDown() override { asm volatile("fldcw %0" : : "m"(saved_control_)); }

  private:
    std::uint16_t saved_control_ = 0;
};

const Op BINARY_OPS[] = {Op::ADD,   Op::SUBTRACT, Op::MULTIPLY,  Op::DIVIDE,
                         Op::EQUAL, Op::LESS,     Op::LESS_EQUAL};

TEST_F(SoftExtendedAgainstX87, EveryPairOfBoundaryValues) {
    const std::vector<SoftExtended> values = boundary_values();
    for (const Op op : BINARY_OPS) {
        SCOPED_TRACE(OP_NAMES[static_cast<int>(op)]);
        Tally tally;
        for (const SoftExtended a : values) {
            for (const SoftExtended b : values) tally.check(op, a, b);
        }
        EXPECT_GE(tally.operations, 1000000u);
        expect_no_differences(tally);
    }
    Tally rounding;
    for (const SoftExtended a : values) rounding.check(Op::ROUND, a, 0);
    expect_no_differences(rounding);
}

TEST_F(SoftExtendedAgainstX87, RandomOperands) {
    const std::uint64_t count = random_operations();
    std::mt19937_64 random(80);
    std::uint64_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Op op : BINARY_OPS) {
        SCOPED_TRACE(OP_NAMES[static_cast<int>(op)]);
        Tally tally;
        for (std::uint64_t i = 0; i < count; ++i) {
            tally.check(op, random_value(random), random_value(random));
        }
        expect_no_differences(tally);
        total += tally.operations;
    }
    // The unary operations have no boundary pairs: twice the random ones.
    Tally rounding;
    for (std::uint64_t i = 0; i < 2 * count; ++i) {
        SoftExtended a = random_value(random);
        // Mostly where rounding to an integer has fraction bits to drop.
        if (i % 4) {
            a = SoftExtended::from_bits(
                static_cast<std::uint16_t>((a.sign_exponent() & 0x8000) | (0x3FFD + random() % 68)),
                a.significand() | (std::uint64_t{1} << 63));
        }
        rounding.check(Op::ROUND, a, 0);
    }
    expect_no_differences(rounding);
    Tally integers;
    for (std::uint64_t i = 0; i < 2 * count; ++i) {
        integers.check(
            Op::FROM_INTEGER, 0, 0,
            static_cast<std::int64_t>(random() >> (random() % 64)) * (random() % 2 ? -1 : 1));
    }
    integers.check(Op::FROM_INTEGER, 0, 0, INT64_MIN);
    expect_no_differences(integers);
    total += rounding.operations + integers.operations;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu random operations compared, %.1f s\n", static_cast<unsigned long long>(total),
                seconds);
}

}  // namespace

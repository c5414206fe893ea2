// Real48 and its two conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/extended.h"
#include "response_table.h"
#include "support/exact_reference.h"
#include "support/real48_bytes.h"
#include "support/runtime_child.h"
#include "support/runtime_disassembly.h"

namespace {

Extended make(std::uint16_t sign_exponent, std::uint64_t significand) {
    return extended_from_bits(sign_exponent, significand);
}

const Extended TWO_127 = std::ldexp(1.0L, 127);

struct StoreCase {
    const char* name;
    Extended value;
    const char* bytes;
};

const StoreCase STORES[] = {
    {"1", 1.0L, "81 00 00 00 00 00"},
    {"-1", -1.0L, "81 00 00 00 00 80"},
    {"0.5", 0.5L, "80 00 00 00 00 00"},
    {"500", 500.0L, "89 00 00 00 00 7A"},
    {"smallest, 2^-128", std::ldexp(1.0L, -128), "01 00 00 00 00 00"},
    {"largest, 2^127 - 2^87", TWO_127 - std::ldexp(1.0L, 87), "FF FF FF FF FF 7F"},
    {"-(2^127 - 2^87)", -(TWO_127 - std::ldexp(1.0L, 87)), "FF FF FF FF FF FF"},
    {"just below 2^127 - 2^86 rounds down", TWO_127 - std::ldexp(1.0L, 86) - std::ldexp(1.0L, 63),
     "FF FF FF FF FF 7F"},
    {"a tie, 1 + 2^-40, goes away from zero", 1.0L + std::ldexp(1.0L, -40), "81 01 00 00 00 00"},
    {"-(1 + 2^-40)", -(1.0L + std::ldexp(1.0L, -40)), "81 01 00 00 00 80"},
    {"just below the tie", 1.0L + std::ldexp(1.0L, -40) - std::ldexp(1.0L, -63),
     "81 00 00 00 00 00"},
    {"a tie above an odd fraction", 1.0L + 3 * std::ldexp(1.0L, -40), "81 02 00 00 00 00"},
    {"the carry raises the exponent", 2.0L - std::ldexp(1.0L, -41), "82 00 00 00 00 00"},
    {"just below 2^-128 is 0 though it would round up",
     std::ldexp(1.0L - std::ldexp(1.0L, -64), -128), "00 00 00 00 00 00"},
    {"-1e-40", -1e-40L, "00 00 00 00 00 00"},
    {"-0", -0.0L, "00 00 00 00 00 00"},
    {"the smallest denormal", make(0x0000, 1), "00 00 00 00 00 00"},
    {"a negative denormal", make(0x8000, 0x4000000000000000), "00 00 00 00 00 00"},
};

TEST(Real48, StoresTheBytesOfEachValue) {
    for (const StoreCase& c : STORES) {
        EXPECT_EQ(hex(extended_to_real48(c.value)), c.bytes) << c.name;
    }
}

struct LoadCase {
    const char* bytes;
    Extended value;
};

TEST(Real48, LoadsTheExactValueOfTheBytes) {
    const LoadCase cases[] = {
        {"81 00 00 00 00 00", 1.0L},
        {"81 00 00 00 00 80", -1.0L},
        {"80 00 00 00 00 00", 0.5L},
        {"89 00 00 00 00 7A", 500.0L},
        {"01 00 00 00 00 00", std::ldexp(1.0L, -128)},
        {"FF FF FF FF FF 7F", TWO_127 - std::ldexp(1.0L, 87)},
        {"FF FF FF FF FF FF", -(TWO_127 - std::ldexp(1.0L, 87))},
        {"81 01 00 00 00 00", 1.0L + std::ldexp(1.0L, -39)},
        {"7F 01 00 00 00 80", -0.25L - std::ldexp(1.0L, -41)},
    };
    for (const LoadCase& c : cases) {
        EXPECT_EQ(real48_to_extended(from_hex(c.bytes)), c.value) << c.bytes;
    }
}

TEST(Real48, AZeroExponentLoadsAsPositiveZeroWhateverTheOtherBytes) {
    for (const char* bytes : {"00 00 00 00 00 00", "00 FF FF FF FF FF", "00 00 00 00 00 80"}) {
        const Extended v = real48_to_extended(from_hex(bytes));
        EXPECT_EQ(v, 0.0L) << bytes;
        EXPECT_EQ(extended_sign_exponent(v), 0) << bytes;
    }
}

Extended value_to_store;
volatile std::uint8_t sink;

__attribute__((noinline)) void store_value() {
    sink = extended_to_real48(value_to_store).bytes[0];
}

TEST(Real48, TooLargeForRealEndsTheRunWith205BehindTheStore) {
    const Extended too_large[] = {
        TWO_127 - std::ldexp(1.0L, 86),
        -(TWO_127 - std::ldexp(1.0L, 86)),
        TWO_127,
        std::numeric_limits<Extended>::max(),
        std::numeric_limits<Extended>::infinity(),
        -std::numeric_limits<Extended>::infinity(),
        std::numeric_limits<Extended>::quiet_NaN(),
    };
    long long first_place = -1;
    for (const Extended v : too_large) {
        SCOPED_TRACE(testing::Message() << "value " << &v - too_large);
        value_to_store = v;
        const ChildRun run = run_in_child(store_value);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exit_code, 205);
        EXPECT_TRUE(is_report(run.out, 205)) << run.out;
        const long long place = report_offset(run.out);
        EXPECT_TRUE(follows_call_of(place, reinterpret_cast<const void*>(&extended_to_real48)))
            << run.out;
        if (first_place < 0) first_place = place;
        EXPECT_EQ(place, first_place) << "every run names the same store";
    }
}

// Random values around the Real48 range, ties and their neighbours among
// them, against the rounding worked out on exact values.
TEST(Real48, AgreesWithExactRoundingOnGeneratedValues) {
    std::mt19937_64 random(48);
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::uint16_t biased = static_cast<std::uint16_t>(16252 + random() % 260);
        std::uint64_t significand = random() | (std::uint64_t{1} << 63);
        switch (i % 4) {
            case 1:  // an exact half
                significand = (significand & ~std::uint64_t{0xFFFFFF}) | 0x800000;
                break;
            case 2:  // just below or above a half
                significand = (significand & ~std::uint64_t{0xFFFFFF}) | (0x800000 + (i % 8) - 4);
                break;
            case 3:  // all kept bits set: the carry
                significand |= ~std::uint64_t{0xFFFFFF} | (random() & 0xFFFFFF);
                break;
        }
        const std::uint16_t sign = (random() & 1) ? 0x8000 : 0;
        const Extended v = make(static_cast<std::uint16_t>(sign | biased), significand);
        const std::optional<exact::Real48Bytes> expected = exact::real48_of(exact::value_of(
            exact::ExtendedBits{static_cast<std::uint16_t>(sign | biased), significand}));
        if (!expected) continue;
        ASSERT_EQ(hex(extended_to_real48(v)), hex(expected->data()))
            << std::hex << biased << " " << significand;
        ++checked;
    }
    EXPECT_GT(checked, 15000);
}

TEST(Real48, EveryRealLoadsExactlyAndStoresBackUnchanged) {
    std::mt19937_64 random(6);
    for (int i = 0; i < 20000; ++i) {
        Real48 r;
        for (std::uint8_t& b : r.bytes) b = static_cast<std::uint8_t>(random());
        if (r.bytes[0] == 0) r.bytes[0] = 1;
        exact::Real48Bytes bytes;
        std::memcpy(bytes.data(), r.bytes, 6);
        const Extended loaded = real48_to_extended(r);
        exact::ExtendedBits bits;
        std::memcpy(&bits.significand, &loaded, 8);
        std::memcpy(&bits.sign_exponent, reinterpret_cast<const char*>(&loaded) + 8, 2);
        ASSERT_EQ(exact::value_of(bits), exact::value_of(bytes)) << hex(r);
        ASSERT_EQ(hex(extended_to_real48(loaded)), hex(r));
    }
}

}  // namespace

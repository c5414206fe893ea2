// compute_response: the 500 entries of the response table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/runtime_error.h"
#include "response_table.h"
#include "support/exact_reference.h"
#include "support/real48_bytes.h"
#include "support/runtime_child.h"
#include "support/runtime_disassembly.h"

namespace {

const char* const ZERO = "00 00 00 00 00 00";

class ComputeResponse : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { init_stack_limit(); }

    static void compute(Extended low, Extended high) {
        f_low = extended_to_real48(low);
        f_high = extended_to_real48(high);
        compute_response();
    }
};

struct EntryCase {
    const char* range;
    Extended f_low;
    Extended f_high;
    int k;
    const char* frequency;
    const char* re;
    const char* im;
};

const EntryCase ENTRIES[] = {
    {"0 to 500", 0, 500, 1, "81 00 00 00 00 00", "72 61 68 F4 93 25", "79 B1 0A 19 E1 4D"},
    {"0 to 500", 0, 500, 159, "88 00 00 00 00 1F", "7F B7 D2 2A C0 7F", "7F B1 0A F8 FF 7F"},
    {"0 to 500", 0, 500, 500, "89 00 00 00 00 7A", "80 31 B1 B5 72 68", "7F B6 E3 25 FB 13"},
    {"-500 to 0", -500, 0, 500, ZERO, ZERO, ZERO},
    {"1e30 to 1: entry 500 is not a copy of f_high", 1e30L, 1, 500, ZERO, ZERO, ZERO},
    {"0 to 0", 0, 0, 250, ZERO, ZERO, ZERO},
};

TEST_F(ComputeResponse, EntriesHoldTheirBytes) {
    for (const EntryCase& c : ENTRIES) {
        compute(c.f_low, c.f_high);
        const ResponsePoint& point = response_table[c.k - 1];
        EXPECT_EQ(hex(sample_frequency(static_cast<std::int16_t>(c.k))), c.frequency)
            << c.range << ", entry " << c.k;
        EXPECT_EQ(hex(point.re), c.re) << c.range << ", entry " << c.k;
        EXPECT_EQ(hex(point.im), c.im) << c.range << ", entry " << c.k;
    }
}

TEST_F(ComputeResponse, AnEqualRangeGivesEqualEntries) {
    compute(100, 100);
    for (int k = 1; k <= POINT_COUNT; ++k) {
        ASSERT_EQ(hex(sample_frequency(static_cast<std::int16_t>(k))), hex(f_low)) << k;
        ASSERT_EQ(hex(response_table[k - 1].re), hex(response_table[0].re)) << k;
        ASSERT_EQ(hex(response_table[k - 1].im), hex(response_table[0].im)) << k;
    }
}

// -500 to 0 samples -500 + k Hz, the mirror of entry 500 - k of 0 to 500.
TEST_F(ComputeResponse, ANegativeFrequencyKeepsReAndNegatesIm) {
    compute(0, 500);
    ResponsePoint rising[POINT_COUNT];
    std::memcpy(rising, response_table, sizeof rising);
    compute(-500, 0);
    for (int k = 1; k < POINT_COUNT; ++k) {
        const ResponsePoint& mirror = rising[POINT_COUNT - k - 1];
        Real48 negated = mirror.im;
        negated.bytes[5] ^= 0x80;
        ASSERT_EQ(hex(response_table[k - 1].re), hex(mirror.re)) << k;
        ASSERT_EQ(hex(response_table[k - 1].im), hex(negated)) << k;
    }
}

// What the table held at each call of the hook: entry k complete, the entry
// after it not yet written.
struct Seen {
    int k;
    ResponsePoint entry;
    ResponsePoint next;
};
std::vector<Seen> seen;

void remember_entry(std::int16_t k) {
    seen.push_back(
        {k, response_table[k - 1], k < POINT_COUNT ? response_table[k] : ResponsePoint{}});
}

TEST_F(ComputeResponse, TheHookSeesEachEntryOnceAsItIsStored) {
    compute(0, 500);
    ResponsePoint table[POINT_COUNT];
    std::memcpy(table, response_table, sizeof table);
    std::memset(response_table, 0, sizeof response_table);
    seen.clear();
    response_entry_stored = remember_entry;
    compute(0, 500);
    response_entry_stored = nullptr;

    ASSERT_EQ(seen.size(), std::size_t{POINT_COUNT});
    for (int k = 1; k <= POINT_COUNT; ++k) {
        const Seen& s = seen[static_cast<std::size_t>(k - 1)];
        ASSERT_EQ(s.k, k);
        ASSERT_EQ(hex(s.entry.re), hex(table[k - 1].re)) << k;
        ASSERT_EQ(hex(s.entry.im), hex(table[k - 1].im)) << k;
        ASSERT_EQ(hex(s.next.re), ZERO) << k;
    }
    EXPECT_EQ(std::memcmp(response_table, table, sizeof table), 0)
        << "the same table with the hook";
}

Real48 random_real(std::mt19937_64& random) {
    Real48 r;
    for (std::uint8_t& b : r.bytes) b = static_cast<std::uint8_t>(random());
    // Exponents spread over the whole range up to 2^124, below which no
    // angular frequency is too large; more of them near 1 and near 0.
    switch (random() % 5) {
        case 0:
            r.bytes[0] = static_cast<std::uint8_t>(119 + random() % 20);
            break;
        case 1:
            r.bytes[0] = static_cast<std::uint8_t>(1 + random() % 16);
            break;
        case 2:
            r.bytes[0] = static_cast<std::uint8_t>(random() % 12 == 0 ? 0 : 240 + random() % 13);
            break;
        default:
            r.bytes[0] = static_cast<std::uint8_t>(1 + random() % 252);
            break;
    }
    return r;
}

// Each step rounded by definition on exact values; no trap-worthy flag may
// come up on the way. The same 300 ranges are dealt to a few shards, which
// the test runner can run at once.
constexpr int SHARDS = 4;

class ComputeResponseShard : public ComputeResponse, public testing::WithParamInterface<int> {};

TEST_P(ComputeResponseShard, AgreesWithExactArithmeticOnGeneratedRanges) {
    std::mt19937_64 random(500);
    for (int range = 0; range < 300; ++range) {
        Real48 low = random_real(random);
        Real48 high = random_real(random);
        switch (range % 6) {
            case 0:
                high = low;
                break;
            case 1:  // close together: the difference cancels
                high = low;
                high.bytes[1] = static_cast<std::uint8_t>(random());
                break;
            case 2:
                (random() & 1 ? low : high) = Real48{};
                break;
        }
        if (range % SHARDS != GetParam()) continue;
        f_low = low;
        f_high = high;
        std::feclearexcept(FE_ALL_EXCEPT);
        compute_response();
        ASSERT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);

        exact::Real48Bytes exact_low, exact_high;
        std::memcpy(exact_low.data(), low.bytes, 6);
        std::memcpy(exact_high.data(), high.bytes, 6);
        const std::vector<exact::Entry> entries = exact::response_entries(exact_low, exact_high);
        for (int k = 1; k <= POINT_COUNT; ++k) {
            const exact::Entry& expected = entries[static_cast<std::size_t>(k - 1)];
            ASSERT_FALSE(expected.too_large);
            const Real48 frequency = sample_frequency(static_cast<std::int16_t>(k));
            const ResponsePoint& point = response_table[k - 1];
            if (std::memcmp(frequency.bytes, expected.frequency.data(), 6) == 0 &&
                std::memcmp(point.re.bytes, expected.re.data(), 6) == 0 &&
                std::memcmp(point.im.bytes, expected.im.data(), 6) == 0) {
                continue;
            }
            const std::string where =
                hex(low) + " to " + hex(high) + ", entry " + std::to_string(k);
            ASSERT_EQ(hex(frequency), hex(expected.frequency.data())) << where;
            ASSERT_EQ(hex(point.re), hex(expected.re.data())) << where;
            ASSERT_EQ(hex(point.im), hex(expected.im.data())) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, ComputeResponseShard, testing::Range(0, SHARDS));

// The end of a failed run shows what the table held when the run ended.
bool dump_table() {
    const char* bytes = reinterpret_cast<const char*>(response_table);
    for (std::size_t done = 0; done < sizeof response_table;) {
        const ssize_t n = write(STDOUT_FILENO, bytes + done, sizeof response_table - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return false;
}

Real48 child_low;
Real48 child_high;

void compute_in_child() {
    // A run starts with the table all zero, whatever the tests before this
    // one left in it.
    std::memset(response_table, 0, sizeof response_table);
    init_stack_limit();
    set_close_console_hook(dump_table);
    f_low = child_low;
    f_high = child_high;
    compute_response();
}

struct FailedRun {
    ChildRun run;
    std::string report;
    ResponsePoint table[POINT_COUNT];
};

FailedRun run_failing(const Real48& low, const Real48& high) {
    child_low = low;
    child_high = high;
    FailedRun failed{run_in_child(compute_in_child), {}, {}};
    if (failed.run.out.size() >= sizeof failed.table) {
        std::memcpy(failed.table, failed.run.out.data(), sizeof failed.table);
        failed.report = failed.run.out.substr(sizeof failed.table);
    }
    return failed;
}

TEST(ComputeResponseFailure, ZeroTo1e38EndsAtEntry136With205AfterWritingTheEarlierEntries) {
    const Real48 low{};
    const Real48 high = extended_to_real48(1e38L);
    const FailedRun first = run_failing(low, high);
    EXPECT_TRUE(first.run.exited);
    EXPECT_EQ(first.run.exit_code, 205);
    ASSERT_TRUE(is_report(first.report, 205)) << first.report;

    exact::Real48Bytes exact_low{}, exact_high;
    std::memcpy(exact_high.data(), high.bytes, 6);
    const std::vector<exact::Entry> entries = exact::response_entries(exact_low, exact_high);
    EXPECT_FALSE(entries[134].too_large);
    EXPECT_TRUE(entries[135].too_large);
    for (int k = 1; k <= POINT_COUNT; ++k) {
        const ResponsePoint& point = first.table[k - 1];
        if (k <= 135) {
            const exact::Entry& expected = entries[static_cast<std::size_t>(k - 1)];
            ASSERT_EQ(hex(point.re), hex(expected.re.data())) << k;
            ASSERT_EQ(hex(point.im), hex(expected.im.data())) << k;
        } else {
            ASSERT_EQ(hex(point.re), ZERO) << k;
            ASSERT_EQ(hex(point.im), ZERO) << k;
        }
    }

    const long long place = report_offset(first.report);
    EXPECT_TRUE(follows_call_of(place, reinterpret_cast<const void*>(&extended_to_real48)));
    const std::uintptr_t address = image_start() + static_cast<std::uintptr_t>(place);
    EXPECT_GT(address, reinterpret_cast<std::uintptr_t>(&compute_response));
    EXPECT_EQ(run_failing(low, high).report, first.report) << "the same place on every run";
}

// 2.7078810371228416e37 is the smallest sample whose angular frequency is
// too large; the Real48 just below it still passes.
TEST(ComputeResponseFailure, TheThresholdOfTheAngularFrequency) {
    const Real48 threshold = from_hex("FD 4E 6E 83 F9 22");
    const Real48 below = from_hex("FD 4D 6E 83 F9 22");
    char decimal[32];
    std::snprintf(decimal, sizeof decimal, "%.17Lg",
                  static_cast<long double>(real48_to_extended(threshold)));
    EXPECT_STREQ(decimal, "2.7078810371228416e+37");
    std::snprintf(decimal, sizeof decimal, "%.16Lg",
                  static_cast<long double>(real48_to_extended(below)));
    EXPECT_STREQ(decimal, "2.707881037118973e+37");

    const FailedRun failed = run_failing(threshold, threshold);
    EXPECT_EQ(failed.run.exit_code, 205);
    EXPECT_TRUE(is_report(failed.report, 205)) << failed.report;
    EXPECT_EQ(hex(failed.table[0].re), ZERO);

    init_stack_limit();
    f_low = below;
    f_high = below;
    compute_response();
    EXPECT_EQ(hex(response_table[POINT_COUNT - 1].re), hex(response_table[0].re));
    EXPECT_NE(hex(response_table[0].re), ZERO);
}

}  // namespace

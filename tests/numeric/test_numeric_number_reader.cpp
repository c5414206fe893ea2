// The number reader: tokens, their syntax and their values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "platform/extended.h"
#include "platform/number_reader.h"
#include "platform/runtime_error.h"
#include "response_table.h"
#include "support/exact_reference.h"
#include "support/opaque.h"
#include "support/runtime_child.h"

namespace {

exact::ExtendedBits bits_of(Extended v) {
    exact::ExtendedBits bits;
    std::memcpy(&bits.significand, &v, 8);
    std::memcpy(&bits.sign_exponent, reinterpret_cast<const char*>(&v) + 8, 2);
    return bits;
}

std::string describe(const std::optional<exact::ExtendedBits>& bits) {
    if (!bits) return "malformed";
    char text[32];
    std::snprintf(text, sizeof text, "%04X %016llX", bits->sign_exponent,
                  static_cast<unsigned long long>(bits->significand));
    return text;
}

std::optional<exact::ExtendedBits> parsed(const std::string& token) {
    Extended value = 12345;
    if (!parse_number(token, value)) {
        EXPECT_EQ(value, 12345) << "a malformed token leaves the value alone: " << token;
        return std::nullopt;
    }
    return bits_of(value);
}

const std::string SIXTY_FOUR_ZEROS(64, '0');

struct LineCase {
    std::string typed;
    std::string first;   // the token the first read takes; empty: malformed
    std::string second;  // likewise for the second read
};

// Two numbers read from one typed text, as the program reads its range.
TEST(NumberReader, TypedLinesGiveTheirNumbers) {
    const LineCase cases[] = {
        {"10 1000\r\n", "10", "1000"},
        {"10\r\n1000\r\n", "10", "1000"},
        {"\r\n10 1000\r\n", "10", "1000"},
        {"   \r\n\r\n  10 1000\r\n", "10", "1000"},
        {"10 1000 20\r\n", "10", "1000"},
        {".5 5.\r\n", ".5", "5."},
        {". -.\r\n", ".", "-."},
        {"1E+3 2e$A\r\n", "1E+3", "2e$A"},
        {"1e-39 1e38\r\n", "1e-39", "1e38"},
        {"10 1.8e38\r\n", "10", "1.8e38"},
        {"10 1e4000\r\n", "10", "1e4000"},
        {"10 1e4940\r\n", "10", ""},
        {"10 1e-4999\r\n", "10", ""},
        {"abc\r\n", "", ""},
        {"10,5 20\r\n", "", ""},
        {"10 12x\r\n", "10", ""},
        {"10 1e\r\n", "10", ""},
        {"10 +\r\n", "10", ""},
        {"10 20kHz\r\n", "10", ""},
        {"10 20+30\r\n", "10", ""},
        {SIXTY_FOUR_ZEROS + "25\r\n", "0", "25"},
        // The 65th character begins the next token.
        {"1" + SIXTY_FOUR_ZEROS + "\r\n", "1" + std::string(63, '0'), "0"},
        // Every code up to 32 separates, the codes above it do not.
        {std::string("\t10\x01\x1f\x00", 5) + "20", "10", "20"},
        {std::string("10\x7f") + "20 30", "", ""},
        {"10\xa0 30", "", ""},
        {"10", "10", ""},  // the input ends before a second number
        {"", "", ""},
    };
    for (const LineCase& c : cases) {
        TextSource source(c.typed);
        int pending = 0;
        const Extended first = read_number(source, pending);
        const Extended second = read_number(source, pending);
        const std::optional<exact::ExtendedBits> first_expected = exact::number_value(c.first);
        const std::optional<exact::ExtendedBits> second_expected = exact::number_value(c.second);
        ASSERT_EQ(first_expected.has_value(), !c.first.empty()) << c.first;
        ASSERT_EQ(second_expected.has_value(), !c.second.empty()) << c.second;
        EXPECT_EQ(pending, first_expected && second_expected ? 0 : ERROR_INVALID_NUMBER) << c.typed;
        EXPECT_EQ(describe(bits_of(first)),
                  describe(first_expected.value_or(exact::ExtendedBits{})))
            << c.typed;
        EXPECT_EQ(describe(bits_of(second)),
                  describe(second_expected.value_or(exact::ExtendedBits{})))
            << c.typed;
    }
}

TEST(NumberReader, AReadLeavesTheCharacterBehindTheTokenUnread) {
    TextSource source("  10 20\r\n");
    int pending = 0;
    EXPECT_EQ(read_number(source, pending), 10);
    EXPECT_EQ(source.position(), 4u);
    EXPECT_EQ(read_number(source, pending), 20);
    EXPECT_EQ(source.position(), 7u);
}

TEST(NumberReader, APendingErrorYieldsZeroAndReadsNothing) {
    TextSource source("10 20\r\n");
    int pending = 100;
    EXPECT_EQ(read_number(source, pending), 0);
    EXPECT_EQ(pending, 100);
    EXPECT_EQ(source.position(), 0u);

    TextSource after_malformed("1x 20\r\n");
    pending = 0;
    EXPECT_EQ(read_number(after_malformed, pending), 0);
    EXPECT_EQ(pending, ERROR_INVALID_NUMBER);
    const std::size_t stopped = after_malformed.position();
    EXPECT_EQ(read_number(after_malformed, pending), 0);
    EXPECT_EQ(after_malformed.position(), stopped);
}

struct ExactCase {
    const char* token;
    Extended value;
};

TEST(NumberReader, ExactValues) {
    const ExactCase cases[] = {
        {"10", 10},
        {"+10", 10},
        {"-10", -10},
        {".5", 0.5},
        {"5.", 5},
        {".", 0},
        {"1E+3", 1000},
        {"2e$A", 2e10L},
        {"2e$a", 2e10L},
        {"25e-1", 2.5},
        {"1e-$FFFFFFFF", 10},   // -(-1)
        {"100e$FFFFFFFF", 10},  // $FFFFFFFF is -1
        {"1e$0000000001", 10},  // leading zeros do not make it wider
        {"1e000000000000000000000000001", 10},
        {"0e4998", 0},
        {"0e-4998", 0},
        {"1e4096", 1e4096L},
        {"1e$1A", 1e26L},
        {"18446744073709551615", 18446744073709551615.0L},
    };
    for (const ExactCase& c : cases) {
        Extended value = -1;
        ASSERT_TRUE(parse_number(c.token, value)) << c.token;
        EXPECT_EQ(value, c.value) << c.token;
    }
    Extended negative_zero = 1;
    ASSERT_TRUE(parse_number("-.", negative_zero));
    EXPECT_TRUE(negative_zero == 0 && (extended_sign_exponent(negative_zero) & 0x8000));
}

TEST(NumberReader, MalformedTokens) {
    const char* const cases[] = {
        "",
        "+",
        "-",
        "e5",
        "+e5",
        "10,5",
        "12x",
        "1e",
        "1e+",
        "1e$",
        "1e$G",
        "1e+-5",
        "1e$-5",
        "$10",
        "0x10",
        "1.2.3",
        "--1",
        "+-1",
        "1e5e5",
        "10-5",
        "1e5.0",
        "inf",
        "nan",
        "1e4999",
        "1e-4999",
        "0e$1387",
        "0e-$1387",
        "0e$FFFFEC79",
        "0e$100000000",
        "0e$80000000",
        "0e-$80000000",
        "0e99999999999999999999",
        "1e4940",
        "1.2e4932",
        "1e4998",
        "1 ",
        "1\x7f",
    };
    for (const char* token : cases) {
        EXPECT_FALSE(parsed(token)) << token;
    }
    EXPECT_TRUE(parsed("0e$FFFFEC7A")) << "-4998";
    EXPECT_TRUE(parsed("0e$1386")) << "4998";
    EXPECT_TRUE(parsed("1" + std::string(63, '0')));
    EXPECT_FALSE(parsed("1" + std::string(64, '0'))) << "longer than a token";
}

// Near the ends of the extended range, long mantissas and the large powers:
// each step rounded by definition on exact values.
TEST(NumberReader, AgreesWithExactArithmeticNearTheLimits) {
    const char* const cases[] = {
        "1.18973149535723176502e4932",
        "1.18973149535723176508e4932",
        "1.1897314953572317651e4932",
        "11897314953572317650e4913",
        "1e4932",
        "9999999999999999999e4913",
        "3.3621031431120935063e-4932",
        "3.6451995318824746025e-4951",
        "1.8225997659412373012e-4951",
        "1.8225997659412373013e-4951",
        "5e-4952",
        "1e-4965",
        "1e-4940",
        ".000000000000000000000000000000000000000000001e-4900",
        "3.14159265358979323846264338327950288419716939937510582097494459",
        "123456789012345678901234567890123456789012345678901234567890e4870",
        "0.000000000000000000000000000000000000000000000000000000000001e-4998",
        "1e-4096",
        "1e-4097",
        "1e4097",
        "2.7078810371228416e37",
        "1.7014118346039e38",
        "0.1",
        "1e-39",
    };
    for (const char* token : cases) {
        EXPECT_EQ(describe(parsed(token)), describe(exact::number_value(token))) << token;
    }
}

std::string random_digits(std::mt19937_64& random, std::size_t count) {
    std::string digits;
    for (std::size_t i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
    return digits;
}

std::string random_token(std::mt19937_64& random) {
    static const char* const SIGNS[] = {"", "+", "-"};
    std::string token = SIGNS[random() % 3];
    token += random_digits(random, random() % 3 == 0 ? 0 : random() % 22);
    if (random() % 5 < 3) token += "." + random_digits(random, random() % 22);
    if (random() % 4 != 0) {
        token += random() & 1 ? "e" : "E";
        token += SIGNS[random() % 3];
        long exponent;
        switch (random() % 4) {
            case 0:
                exponent = static_cast<long>(random() % 40);
                break;
            case 1:
                exponent = static_cast<long>(random() % 4999);
                break;
            case 2:
                exponent = 4900 + static_cast<long>(random() % 99);
                break;
            default:
                exponent = 4985 + static_cast<long>(random() % 30);
                break;
        }
        if (random() % 4 == 0) {
            // In 32-bit two's complement, sometimes as its negative.
            const std::uint32_t bits = random() & 1 ? static_cast<std::uint32_t>(-exponent)
                                                    : static_cast<std::uint32_t>(exponent);
            char hex[16];
            std::snprintf(hex, sizeof hex, random() & 1 ? "%X" : "%08x", bits);
            token += std::string("$") + hex;
        } else {
            token += std::to_string(exponent);
        }
    }
    if (random() % 30 == 0 && !token.empty()) {
        static const char JUNK[] = "x,.e+-$0A";
        token[random() % token.size()] = JUNK[random() % (sizeof JUNK - 1)];
    }
    return token.substr(0, MAX_TOKEN_LENGTH);
}

TEST(NumberReader, AgreesWithExactArithmeticOnGeneratedTokens) {
    std::mt19937_64 random(106);
    int valid = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string token = random_token(random);
        const std::optional<exact::ExtendedBits> expected = exact::number_value(token);
        ASSERT_EQ(describe(parsed(token)), describe(expected)) << token;
        if (expected) ++valid;
    }
    // Both outcomes must be well represented for the comparison to mean much.
    EXPECT_GT(valid, 2000);
    EXPECT_LT(valid, 4900);
}

void read_with_traps_on() {
    setup_floating_point();
    Extended value = 0;
    if (parse_number("1e4940", value)) _exit(1);
    if (!parse_number("1e-4950", value)) _exit(2);
    if (!parse_number("2e$A", value) || value != 2e10L) _exit(3);
    write(STDOUT_FILENO, "read\n", 5);
    // The traps are back: this overflow must end the run.
    const Extended large = opaque(std::numeric_limits<Extended>::max());
    opaque(large * large);
}

TEST(NumberReader, FormsItsValueWithTheTrapsHeldOffAndRestoresThem) {
    const ChildRun run = run_in_child(read_with_traps_on);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 205);
    ASSERT_EQ(run.out.rfind("read\n", 0), 0u) << run.out;
    EXPECT_TRUE(is_report(run.out.substr(5), 205)) << run.out;
}

}  // namespace

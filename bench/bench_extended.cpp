// The software extended type against the x87 unit: nanoseconds per
// operation, on operands spread over the range the program meets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "platform/soft_extended.h"

namespace {

// Runs one arithmetic or comparison operator per benchmark over a prepared table of operand pairs,
// once for each number type. Both types draw from the same seeded generator, so their figures
// compare like with like.
constexpr int COUNT = 256;

template <typename T>
struct Operands {
    T a[COUNT];
    T b[COUNT];
};

SoftExtended random_operand(std::mt19937_64& random) {
    // Unbiased exponents run from -130 to 129; 0x3FFF is the bias.
    const auto exponent = static_cast<std::uint16_t>(0x3FFF - 130 + random() % 260);
    const std::uint16_t sign = random() % 2 ? 0x8000 : 0;
    // Bit 63 is the format's explicit integer bit; setting it keeps every operand normal, never
    // zero.
    return SoftExtended::from_bits(sign | exponent, random() | std::uint64_t{1} << 63);
}

template <typename T>
Operands<T> make_operands() {
    std::mt19937_64 random(80);
    Operands<T> operands;
    for (int i = 0; i < COUNT; ++i) {
        operands.a[i] = static_cast<T>(random_operand(random));
        operands.b[i] = static_cast<T>(random_operand(random));
    }
    return operands;
}

enum class Op { ADD, MULTIPLY, DIVIDE, LESS };

template <typename T, Op op>
void operation(benchmark::State& state) {
    // Built once per instantiation, before the timed loop starts.
    static const Operands<T> operands = make_operands<T>();
    unsigned i = 0;
    for (auto _ : state) {
        const T& a = operands.a[i % COUNT];
        // 7 is coprime to 256, so b also visits every entry: i = 0 takes b[3], i = 1 takes b[10].
        const T& b = operands.b[(i * 7 + 3) % COUNT];
        ++i;
        // Only the chosen operator is compiled in; DoNotOptimize keeps its unused result alive.
        if constexpr (op == Op::ADD) benchmark::DoNotOptimize(a + b);
        if constexpr (op == Op::MULTIPLY) benchmark::DoNotOptimize(a * b);
        if constexpr (op == Op::DIVIDE) benchmark::DoNotOptimize(a / b);
        if constexpr (op == Op::LESS) benchmark::DoNotOptimize(a < b);
    }
}

BENCHMARK(operation<SoftExtended, Op::ADD>)->Name("soft/add");
BENCHMARK(operation<SoftExtended, Op::MULTIPLY>)->Name("soft/multiply");
BENCHMARK(operation<SoftExtended, Op::DIVIDE>)->Name("soft/divide");
BENCHMARK(operation<SoftExtended, Op::LESS>)->Name("soft/less");
#if defined(__x86_64__)
// Elsewhere long double need not be the x87 format.
BENCHMARK(operation<long double, Op::ADD>)->Name("x87/add");
BENCHMARK(operation<long double, Op::MULTIPLY>)->Name("x87/multiply");
BENCHMARK(operation<long double, Op::DIVIDE>)->Name("x87/divide");
BENCHMARK(operation<long double, Op::LESS>)->Name("x87/less");
#endif

}  // namespace

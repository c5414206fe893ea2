// The cost of the numeric core: the whole table, one Real48 store and load,
// and reading one number.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "platform/number_reader.h"
#include "platform/runtime_error.h"
#include "response_table.h"

namespace {

void compute_response_table(benchmark::State& state) {
    f_low = extended_to_real48(0);
    f_high = extended_to_real48(500);
    for (auto _ : state) {
        compute_response();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINT_COUNT);
}
BENCHMARK(compute_response_table);

// Values spread over the Real48 range, so that no branch is learnt for good.
struct Values {
    Extended extended[256];
    Real48 real[256];
    Values() {
        std::mt19937_64 random(48);
        std::uniform_real_distribution<double> exponent(-120, 120);
        for (int i = 0; i < 256; ++i) {
            extended[i] =
                Extended(std::exp2(static_cast<long double>(exponent(random)))) * (i % 2 ? -1 : 1);
            real[i] = extended_to_real48(extended[i]);
        }
    }
};
const Values VALUES;

void store_real48(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(extended_to_real48(VALUES.extended[i++ & 255]));
}
BENCHMARK(store_real48);

void load_real48(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(real48_to_extended(VALUES.real[i++ & 255]));
}
BENCHMARK(load_real48);

const char* const TOKENS[] = {
    "1000",
    "2e$A",
    "1.7976931348623157e308",
    "3.14159265358979323846264338327950288419716939937510582097494459",
    "1e4940",
};

void read_one_number(benchmark::State& state) {
    const std::string typed = std::string(TOKENS[state.range(0)]) + "\r\n";
    state.SetLabel(TOKENS[state.range(0)]);
    for (auto _ : state) {
        TextSource source(typed);
        int pending_error = 0;
        benchmark::DoNotOptimize(read_number(source, pending_error));
        benchmark::DoNotOptimize(pending_error);
    }
}
BENCHMARK(read_one_number)->DenseRange(0, sizeof TOKENS / sizeof TOKENS[0] - 1);

}  // namespace

// The floating-point traps stay masked: the library's own statistics run in
// this process too. Linux starts the x87 unit with the program's precision
// and rounding, and a masked trap costs nothing until it is raised.
int main(int argc, char** argv) {
    init_stack_limit();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The cost and the size of each way of encoding the picture: the program's
// own 0..500 Hz locus on the 640x480 screen, as text cells at three terminal
// sizes, as sixel and as the kitty PNG.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/displays/cell_encoder.h"
#include "platform/displays/display.h"
#include "platform/displays/kitty_encoder.h"
#include "platform/displays/picture_layout.h"
#include "platform/displays/png_encoder.h"
#include "platform/displays/sixel_encoder.h"
#include "platform/graph.h"
#include "platform/graph_testing.h"
#include "plot_frame.h"
#include "point_plot.h"
#include "response_table.h"

namespace {

// A screen that keeps the picture in memory only.
class NoDisplay final : public Display {
  public:
    bool open() override { return true; }
    void show(const Framebuffer&) override {}
    bool pump(const Framebuffer&) override { return false; }
    void leave(const Framebuffer&) override {}
    void close() override {}
};

const Framebuffer& locus() {
    static const std::unique_ptr<Framebuffer> picture = [] {
        NoDisplay display;
        graph_use_display(&display);
        init_plot_frame();
        f_low = extended_to_real48(0);
        f_high = extended_to_real48(500);
        compute_response();
        plot_response();
        auto fb = std::make_unique<Framebuffer>(graph_framebuffer());
        closegraph();
        graph_use_display(nullptr);
        return fb;
    }();
    return *picture;
}

// The first picture in a terminal of columns x rows cells.
void text_cells(benchmark::State& state) {
    const Framebuffer& fb = locus();
    const CellLayout layout = lay_out_cells(int(state.range(0)), int(state.range(1)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string out =
            encode_changes({}, encode_cells(fb, layout), layout, CellCharset::BRAILLE);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(text_cells)
    ->Args({80, 24})
    ->Args({160, 50})
    ->Args({240, 67})
    ->Unit(benchmark::kMicrosecond);

void sixel(benchmark::State& state) {
    const Framebuffer& fb = locus();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string out = encode_sixel(*scale_down(fb, 1), DEFAULT_PALETTE);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(sixel)->Unit(benchmark::kMicrosecond);

// Padded to 72x27 cells of 9x18 pixels, as a terminal of that cell size
// shows it; the bytes are what is sent.
void kitty(benchmark::State& state) {
    const Framebuffer& fb = locus();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string out =
            kitty_show(encode_png(*scale_down(fb, 1), DEFAULT_PALETTE, 648, 486), 1, 72, 27);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(kitty)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

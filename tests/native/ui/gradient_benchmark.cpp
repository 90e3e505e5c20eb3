// The full-screen gradient, computed once at start-up before the first frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "ui/gradient.h"

static void FullScreenGradient(benchmark::State& state) {
  int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (auto _ : state) {
    FillGradient(pixels.data(), width, height);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(FullScreenGradient)->Args({1920, 1080})->Args({1024, 768})->Unit(benchmark::kMillisecond);

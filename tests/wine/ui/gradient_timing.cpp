// Prints how long the setup's own build of the gradient takes for a full screen: the best of
// a few runs at 1920 x 1080 and at 1024 x 768. A measuring tool, not a test.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/gradient.h"

int main() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const int sizes[][2] = {{1920, 1080}, {1024, 768}};
  for (const auto& size : sizes) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size[0]) * size[1]);
    double best = 1e9;
    for (int run = 0; run < 7; ++run) {
      LARGE_INTEGER start, end;
      QueryPerformanceCounter(&start);
      FillGradient(pixels.data(), size[0], size[1]);
      QueryPerformanceCounter(&end);
      best = std::min(best, 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    }
    std::printf("gradient %d x %d: %.1f ms\n", size[0], size[1], best);
  }
  return 0;
}

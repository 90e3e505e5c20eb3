// Decoding speed of the setup's Deflate decoder beside zlib's inflate, on the same streams.
//
//   inflate_benchmark [benchmark flags] [FILE...]
//
// Each FILE that is a packed setup (an executable with a .data1 section) contributes its
// payload's compressed entries as they are; any other file is compressed here with
// libdeflate at level 12, as the packer does. Without files, a few megabytes of generated
// mixed data are used. QX_BENCH_FILES (separated by ':') can name the files instead.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_samples.h"
#include "payload/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

void* Allocate(int32_t size) { return calloc(1, static_cast<size_t>(size)); }
void Release(void* block) { free(block); }
const InflateMemory kMemory = {Allocate, Release};

void OursDecode(benchmark::State& state, const Sample& sample) {
  Bytes out(sample.size);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0);  // the caller's buffer arrives zero-filled
    InflateResult result = Inflate(out.data(), sample.stream.data(), sample.stream.data() + sample.stream.size(),
                                   static_cast<int32_t>(sample.size), kMemory);
    if (result.status != InflateStatus::Complete || size_t(result.written) != sample.size) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.size));
}

void ZlibDecode(benchmark::State& state, const Sample& sample) {
  Bytes out(sample.size);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0);
    z_stream z = {};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(sample.stream.data());
    z.avail_in = static_cast<uInt>(sample.stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (status != Z_STREAM_END || z.total_out != sample.size) {
      state.SkipWithError("zlib failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.size));
}

// The usual console output (without colours), and at the end one line per sample: both speeds and their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(const std::vector<Sample>& samples) : ConsoleReporter(OO_Tabular) {
    for (const Sample& sample : samples) sizes[sample.name] = sample.size;
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      std::string name = run.benchmark_name();
      size_t slash = name.find('/');
      auto speed = run.counters.find("bytes_per_second");
      if (slash == std::string::npos || speed == run.counters.end() || run.error_occurred) continue;
      (name.compare(0, slash, "ours") == 0 ? ours : zlib)[name.substr(slash + 1)] = speed->second.value / 1e6;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %12s %12s %8s\n", "sample", "ours MB/s", "zlib MB/s", "ratio");
    double bytes = 0, oursSeconds = 0, zlibSeconds = 0;  // every sample once, one after another
    for (const auto& [name, mine] : ours) {
      auto theirs = zlib.find(name);
      if (theirs == zlib.end()) continue;
      std::printf("%-44s %12.1f %12.1f %8.3f\n", name.c_str(), mine, theirs->second, mine / theirs->second);
      double size = double(sizes.at(name)) / 1e6;
      bytes += size;
      oursSeconds += size / mine;
      zlibSeconds += size / theirs->second;
    }
    if (bytes > 0)
      std::printf("%-44s %12.1f %12.1f %8.3f\n", "all", bytes / oursSeconds, bytes / zlibSeconds,
                  zlibSeconds / oursSeconds);
    std::fflush(stdout);
  }

 private:
  std::map<std::string, size_t> sizes;
  std::map<std::string, double> ours, zlib;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> paths(argv + 1, argv + argc);
  if (paths.empty()) {
    if (const char* files = std::getenv("QX_BENCH_FILES")) {
      std::string list = files;
      for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) paths.push_back(list.substr(start, end - start));
        start = end + 1;
      }
    }
  }

  static std::vector<Sample> samples = Samples(paths);
  size_t totalSize = 0, totalStream = 0;
  for (const Sample& sample : samples) {
    std::printf("%-44s %9zu bytes from %9zu\n", sample.name.c_str(), sample.size, sample.stream.size());
    totalSize += sample.size;
    totalStream += sample.stream.size();
  }
  std::printf("%-44s %9zu bytes from %9zu\n\n", "all", totalSize, totalStream);
  for (const Sample& sample : samples) {
    benchmark::RegisterBenchmark(("ours/" + sample.name).c_str(), OursDecode, sample)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("zlib/" + sample.name).c_str(), ZlibDecode, sample)->Unit(benchmark::kMillisecond);
  }
  RatioReporter reporter(samples);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

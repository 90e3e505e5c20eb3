// inflate_ratio LABEL SAMPLE...: the setup's decoder beside zlib's inflate on the samples that
// write_samples wrote, in one process, natively or under Wine. Each sample is timed in rounds
// that alternate between the two, each going first in every other round; the best round of
// each counts. One line per sample, then
//   inflate LABEL: R x zlib (slowest sample: NAME)
// where R is the lowest of the samples' ratios (zlib's time over ours; above 1: ours is faster).
// Beside them, the speed of a plain memcpy of the decoded bytes into the same destination, in
// pieces of a stored block's largest size: what no decoder can beat, and what a stored sample
// costs both decoders alike.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "payload/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

void* Allocate(int32_t size) { return malloc(static_cast<size_t>(size)); }  // as zlib allocates
void Release(void* block) { free(block); }
const InflateMemory kMemory = {Allocate, Release};

struct Sample {
  std::string name;
  Bytes stream;
  size_t size;
};

bool Ours(const Sample& sample, Bytes& out) {
  InflateResult result = Inflate(out.data(), sample.stream.data(), sample.stream.data() + sample.stream.size(),
                                 static_cast<int32_t>(sample.size), kMemory);
  return result.status == InflateStatus::Complete && size_t(result.written) == sample.size && !result.dropped;
}

bool Discard(void*, const uint8_t*, int32_t) { return true; }

// Through a window of 256 KiB, as a setup writing its files as it goes.
bool OursStreaming(const Sample& sample, Bytes& window) {
  InflateSink sink = {Discard, nullptr};
  InflateResult result = InflateToSink(sink, window.data(), static_cast<int32_t>(window.size()), sample.stream.data(),
                                       sample.stream.data() + sample.stream.size(), static_cast<int32_t>(sample.size),
                                       kMemory);
  return result.status == InflateStatus::Complete && size_t(result.written) == sample.size;
}

bool Zlib(const Sample& sample, Bytes& out) {
  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<uint8_t*>(sample.stream.data());
  z.avail_in = static_cast<uInt>(sample.stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return status == Z_STREAM_END && z.total_out == sample.size;
}

// Seconds per decode: repeats decodes, checking each.
template <typename Decode>
double Time(Decode decode, const Sample& sample, Bytes& buffer, int repeats) {
  Clock::time_point start = Clock::now();
  for (int i = 0; i < repeats; ++i)
    if (!decode(sample, buffer)) {
      fprintf(stderr, "inflate_ratio: %s does not decode\n", sample.name.c_str());
      exit(1);
    }
  return std::chrono::duration<double>(Clock::now() - start).count() / repeats;
}

bool Read(const char* path, Sample& sample) {
  FILE* in = fopen(path, "rb");
  if (!in) return false;
  Bytes file;
  uint8_t chunk[65536];
  for (size_t got; (got = fread(chunk, 1, sizeof(chunk), in)) > 0;) file.insert(file.end(), chunk, chunk + got);
  fclose(in);
  if (file.size() < 4) return false;
  const char* slash = strrchr(path, '/');
  sample.name = slash ? slash + 1 : path;
  sample.size = file[0] | file[1] << 8 | file[2] << 16 | size_t(file[3]) << 24;
  sample.stream.assign(file.begin() + 4, file.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: inflate_ratio LABEL SAMPLE...\n");
    return 2;
  }
#if defined(_WIN32)
  // As the setup's extraction asks it, from the system.
  SetWideCopies(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
#endif
  printf("%-36s %10s %10s %10s %10s %10s %7s\n", "sample", "bytes", "ours MB/s", "zlib MB/s", "window", "memcpy",
         "ratio");
  double slowest = 0;
  std::string slowestName;
  for (int i = 2; i < argc; ++i) {
    Sample sample;
    if (!Read(argv[i], sample)) {
      fprintf(stderr, "inflate_ratio: cannot read %s\n", argv[i]);
      return 1;
    }
    Bytes out(sample.size), expected(sample.size), window(256 * 1024);
    if (!Zlib(sample, expected) || !Ours(sample, out) || out != expected) {
      fprintf(stderr, "inflate_ratio: %s is not decoded as zlib decodes it\n", sample.name.c_str());
      return 1;
    }
    // Rounds of about 20 ms, sixteen of each: on a busy machine, with eight the best rounds
    // still moved some 10 % from run to run. Which decoder goes first changes from round to
    // round: the second one finds the destination as the first left it in the caches, which
    // makes a sample that is all copying (stored) some 10 % faster.
    int repeats = static_cast<int>(0.02 / Time(Ours, sample, out, 1)) + 1;
    // The stored blocks' copy without the decoding: the decoded bytes copied as they come.
    auto copy = [&expected](const Sample& copied, Bytes& destination) {
      constexpr size_t kStoredBlock = 65535;
      for (size_t at = 0; at < copied.size; at += kStoredBlock)
        memcpy(destination.data() + at, expected.data() + at,
               copied.size - at < kStoredBlock ? copied.size - at : kStoredBlock);
      return true;
    };
    double ours = 1e9, zlib = 1e9, streaming = 1e9, copying = 1e9;
    for (int round = 0; round < 16; ++round) {
      for (int turn = 0; turn < 2; ++turn) {
        if ((round + turn) % 2 == 0) {
          double t = Time(Ours, sample, out, repeats);
          if (t < ours) ours = t;
        } else {
          double t = Time(Zlib, sample, out, repeats);
          if (t < zlib) zlib = t;
        }
      }
      double t = Time(OursStreaming, sample, window, repeats);
      if (t < streaming) streaming = t;
    }
    // After the decoders' rounds, so that it leaves them the caches as they were.
    for (int round = 0; round < 16; ++round) copying = std::min(copying, Time(copy, sample, out, repeats));
    double megabytes = sample.size / 1e6, ratio = zlib / ours;
    printf("%-36s %10zu %10.1f %10.1f %10.1f %10.1f %7.2f\n", sample.name.c_str(), sample.size, megabytes / ours,
           megabytes / zlib, megabytes / streaming, megabytes / copying, ratio);
    if (slowestName.empty() || ratio < slowest) {
      slowest = ratio;
      slowestName = sample.name;
    }
  }
  printf("inflate %s: %.2f x zlib (slowest sample: %s)\n", argv[1], slowest, slowestName.c_str());
  return 0;
}

// The setup's LZMA decoder beside liblzma, on the same streams, in one process.
//
//   lzma_ratio --write DIR FILE...   compresses each FILE, and 4 MB each of generated text,
//                                    machine-code-like binary, runs and random bytes, with
//                                    liblzma (raw LZMA, preset 6) into DIR, one sample each: the
//                                    decoded size, four bytes little-endian, then the stream
//   lzma_ratio LABEL SAMPLE...       times the decoder on each sample (into a buffer, and
//                                    through a window of the dictionary's size), beside
//                                    liblzma where the build has it; then
//   lzma LABEL: R x liblzma (slowest sample: NAME)
// where R is the lowest of the samples' ratios (liblzma's time over ours; above 1: ours is
// faster). Each sample is timed in rounds that alternate between the decoders. Built for i686 without liblzma (QX_WITHOUT_LIBLZMA), it prints speeds only.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "payload/lzma.h"
#ifndef QX_WITHOUT_LIBLZMA
#include <lzma.h>

#include "tests/native/payload/deflate_corpus.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

void* Allocate(int32_t size) { return malloc(static_cast<size_t>(size)); }
void Release(void* block) { free(block); }
const InflateMemory kMemory = {Allocate, Release};

struct Sample {
  std::string name;
  Bytes stream;
  size_t size;
};

bool Ours(const Sample& sample, Bytes& out) {
  InflateResult result = LzmaDecode(out.data(), sample.stream.data(), sample.stream.data() + sample.stream.size(),
                                    static_cast<int32_t>(sample.size), kMemory);
  return result.status == InflateStatus::Complete && size_t(result.written) == sample.size;
}

bool Discard(void*, const uint8_t*, int32_t) { return true; }

bool OursStreaming(const Sample& sample, Bytes& window) {
  InflateSink sink = {Discard, nullptr};
  InflateResult result = LzmaToSink(sink, window.data(), static_cast<int32_t>(window.size()), sample.stream.data(),
                                    sample.stream.data() + sample.stream.size(), static_cast<int32_t>(sample.size),
                                    kMemory);
  return result.status == InflateStatus::Complete && size_t(result.written) == sample.size;
}

#ifndef QX_WITHOUT_LIBLZMA
bool Liblzma(const Sample& sample, Bytes& out) {
  lzma_options_lzma options = {};
  const uint8_t* s = sample.stream.data();
  options.lc = s[0] % 9, options.lp = s[0] / 9 % 5, options.pb = s[0] / 45;
  options.dict_size = s[1] | s[2] << 8 | s[3] << 16 | uint32_t(s[4]) << 24;
  options.ext_flags = 0;
  lzma_set_ext_size(options, sample.size);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream z = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&z, filters) != LZMA_OK) return false;
  z.next_in = s + kLzmaHeaderSize;
  z.avail_in = sample.stream.size() - kLzmaHeaderSize;
  z.next_out = out.data();
  z.avail_out = out.size();
  lzma_ret status = lzma_code(&z, LZMA_FINISH);
  lzma_end(&z);
  return status == LZMA_STREAM_END && z.total_out == sample.size;
}

Bytes Compress(const Bytes& data) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  options.ext_flags = 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream z = LZMA_STREAM_INIT;
  Bytes out(data.size() + data.size() / 8 + 4096);
  if (lzma_raw_encoder(&z, filters) != LZMA_OK) exit(1);
  z.next_in = data.data();
  z.avail_in = data.size();
  z.next_out = out.data() + kLzmaHeaderSize;
  z.avail_out = out.size() - kLzmaHeaderSize;
  if (lzma_code(&z, LZMA_FINISH) != LZMA_STREAM_END) exit(1);
  out.resize(kLzmaHeaderSize + z.total_out);
  lzma_end(&z);
  out[0] = static_cast<uint8_t>((options.pb * 5 + options.lp) * 9 + options.lc);
  for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(options.dict_size >> (8 * i));
  return out;
}
#endif

// Seconds per decode: repeats decodes, checking each.
template <typename Decode>
double Time(Decode decode, const Sample& sample, Bytes& buffer, int repeats) {
  Clock::time_point start = Clock::now();
  for (int i = 0; i < repeats; ++i)
    if (!decode(sample, buffer)) {
      fprintf(stderr, "lzma_ratio: %s does not decode\n", sample.name.c_str());
      exit(1);
    }
  return std::chrono::duration<double>(Clock::now() - start).count() / repeats;
}

bool ReadFile(const char* path, Bytes& file) {
  FILE* in = fopen(path, "rb");
  if (!in) return false;
  uint8_t chunk[65536];
  for (size_t got; (got = fread(chunk, 1, sizeof(chunk), in)) > 0;) file.insert(file.end(), chunk, chunk + got);
  fclose(in);
  return true;
}

bool WriteSample(const std::string& path, const Bytes& stream, size_t size) {
  FILE* out = fopen(path.c_str(), "wb");
  uint8_t header[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
  bool ok = out && fwrite(header, 1, 4, out) == 4 && fwrite(stream.data(), 1, stream.size(), out) == stream.size();
  return (out && fclose(out) == 0) && ok;
}

std::string BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: lzma_ratio --write DIR FILE... | lzma_ratio LABEL SAMPLE...\n");
    return 2;
  }
  if (strcmp(argv[1], "--write") == 0) {
#ifdef QX_WITHOUT_LIBLZMA
    fprintf(stderr, "lzma_ratio: built without liblzma\n");
    return 2;
#else
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (int i = 3; i < argc; ++i) {
      Bytes data;
      if (!ReadFile(argv[i], data)) {
        fprintf(stderr, "lzma_ratio: cannot read %s\n", argv[i]);
        return 1;
      }
      inputs.emplace_back(BaseName(argv[i]), data);
    }
    const size_t kSize = 4 << 20;
    inputs.emplace_back("text", MakeText(kSize, 31));
    inputs.emplace_back("binary", MakeBinary(kSize, 32));
    inputs.emplace_back("runs", MakeRuns(kSize, 33));
    inputs.emplace_back("random", MakeRandom(kSize, 34));
    for (const auto& [name, data] : inputs)
      if (!WriteSample(std::string(argv[2]) + "/" + name, Compress(data), data.size())) {
        fprintf(stderr, "lzma_ratio: cannot write %s\n", name.c_str());
        return 1;
      }
    return 0;
#endif
  }
  printf("%-36s %10s %10s %10s %10s %7s\n", "sample", "bytes", "ours MB/s", "liblzma", "window", "ratio");
  double slowest = 0;
  std::string slowestName;
  for (int i = 2; i < argc; ++i) {
    Bytes file;
    if (!ReadFile(argv[i], file) || file.size() < 4 + kLzmaHeaderSize) {
      fprintf(stderr, "lzma_ratio: cannot read %s\n", argv[i]);
      return 1;
    }
    Sample sample = {BaseName(argv[i]), Bytes(file.begin() + 4, file.end()),
                     file[0] | file[1] << 8 | file[2] << 16 | size_t(file[3]) << 24};
    int32_t windowSize = LzmaWindowSize(sample.stream.data(), sample.stream.data() + sample.stream.size(),
                                        static_cast<int32_t>(sample.size));
    Bytes out(sample.size), window(windowSize > 0 ? windowSize : 1);
    if (!Ours(sample, out)) {
      fprintf(stderr, "lzma_ratio: %s does not decode\n", sample.name.c_str());
      return 1;
    }
#ifndef QX_WITHOUT_LIBLZMA
    Bytes expected(sample.size);
    if (!Liblzma(sample, expected) || out != expected) {
      fprintf(stderr, "lzma_ratio: %s is not decoded as liblzma decodes it\n", sample.name.c_str());
      return 1;
    }
#endif
    // Rounds of about 30 ms, fifteen of each decoder, alternating. The speeds are the best
    // rounds'; the ratio is the median of the fifteen pairs of neighbouring rounds, which a busy
    // machine slows alike.
    int repeats = static_cast<int>(0.03 / Time(Ours, sample, out, 1)) + 1;
    double ours = 1e9, reference = 1e9, streaming = 1e9;
    std::vector<double> ratios;
    for (int round = 0; round < 15; ++round) {
      double mine = Time(Ours, sample, out, repeats);
      if (mine < ours) ours = mine;
#ifndef QX_WITHOUT_LIBLZMA
      double theirs = Time(Liblzma, sample, out, repeats);
      if (theirs < reference) reference = theirs;
      ratios.push_back(theirs / mine);
#endif
      double t = Time(OursStreaming, sample, window, repeats);
      if (t < streaming) streaming = t;
    }
    std::sort(ratios.begin(), ratios.end());
    double megabytes = sample.size / 1e6, ratio = ratios.empty() ? 0 : ratios[ratios.size() / 2];
#ifdef QX_WITHOUT_LIBLZMA
    printf("%-36s %10zu %10.1f %10s %10.1f %7s\n", sample.name.c_str(), sample.size, megabytes / ours, "-",
           megabytes / streaming, "-");
#else
    printf("%-36s %10zu %10.1f %10.1f %10.1f %7.3f\n", sample.name.c_str(), sample.size, megabytes / ours,
           megabytes / reference, megabytes / streaming, ratio);
    if (slowestName.empty() || ratio < slowest) {
      slowest = ratio;
      slowestName = sample.name;
    }
#endif
  }
#ifndef QX_WITHOUT_LIBLZMA
  printf("lzma %s: %.2f x liblzma (slowest sample: %s)\n", argv[1], slowest, slowestName.c_str());
#endif
  return 0;
}

// write_samples DIR [FILE...]: writes the decoder benchmark's samples into DIR, one file each
// (the decoded size, four bytes little-endian, then the raw Deflate stream), for inflate_ratio
// to read in either build: the files' samples (see Samples), and 4 MB each of generated text,
// machine-code-like binary and runs, and of random bytes, which the compressor stores.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_samples.h"
#include "tests/native/payload/deflate_corpus.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: write_samples DIR [FILE...]\n");
    return 2;
  }
  std::vector<Sample> samples = Samples(std::vector<std::string>(argv + 2, argv + argc));
  const size_t kSize = 4 << 20;
  for (auto [name, data] : {std::make_pair("text", MakeText(kSize, 31)), std::make_pair("binary", MakeBinary(kSize, 32)),
                            std::make_pair("runs", MakeRuns(kSize, 33)), std::make_pair("stored", MakeRandom(kSize, 34))})
    samples.push_back({name, Compress(data), data.size()});
  for (const Sample& sample : samples) {
    // "dir/setup.exe:brnq.exe" becomes "setup.exe-brnq.exe"
    std::string name = sample.name.substr(sample.name.rfind('/') + 1);
    for (char& c : name)
      if (c == ':' || c == ' ') c = '-';
    std::string path = std::string(argv[1]) + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    uint8_t size[4] = {uint8_t(sample.size), uint8_t(sample.size >> 8), uint8_t(sample.size >> 16),
                       uint8_t(sample.size >> 24)};
    if (!out || std::fwrite(size, 1, 4, out) != 4 ||
        std::fwrite(sample.stream.data(), 1, sample.stream.size(), out) != sample.stream.size() || std::fclose(out)) {
      std::fprintf(stderr, "write_samples: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

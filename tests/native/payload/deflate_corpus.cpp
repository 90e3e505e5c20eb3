/*
 * Builds byte vectors whose content depends on size and seed alone. Each Make function seeds its
 * own Random; three append pieces until size is reached and cut the overshoot, while MakeRandom
 * fills a vector of the final size. MixedCorpus calls them with fixed seeds. An added, removed or
 * reordered draw changes the bytes that follow it.
 */
#include "tests/native/payload/deflate_corpus.h"

namespace {

// A small fixed generator, so that every run sees the same bytes.
struct Random {
  // Must not be 0: shifts and XORs would keep it 0 forever. Callers pass seed | 1, so seeds 2 and
  // 3 give the same sequence.
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Yields 0 to n - 1; n must not be 0.
  uint32_t Below(uint32_t n) { return Next() % n; }
};

const char* const kWords[] = {"the", "setup", "installs", "program", "directory", "files", "of", "a",
                              "product", "and", "its", "service", "registry", "key", "Windows", "data",
                              "user", "licence", "agreement", "to", "is", "with", "shortcut", "menu"};

}  // namespace

std::vector<uint8_t> MakeText(size_t size, uint32_t seed) {
  Random random{seed | 1};
  std::vector<uint8_t> text;
  size_t line = 0;
  while (text.size() < size) {
    const char* word = kWords[random.Below(sizeof(kWords) / sizeof(kWords[0]))];
    for (const char* c = word; *c; ++c) text.push_back(static_cast<uint8_t>(*c));
    // Counts words, not lines: each twelfth word ends with a full stop and CR LF instead of a
    // space.
    line += 1;
    if (line % 12 == 0) {
      text.push_back('.');
      text.push_back('\r');
      text.push_back('\n');
    } else {
      text.push_back(' ');
    }
  }
  text.resize(size);
  return text;
}

// Records and code-like stretches: small integers, repeated opcodes, zero padding, tables.
std::vector<uint8_t> MakeBinary(size_t size, uint32_t seed) {
  Random random{seed | 1};
  std::vector<uint8_t> data;
  while (data.size() < size) {
    switch (random.Below(4)) {
      case 0:  // a record of little-endian fields
        for (int i = 0; i < 8; ++i) {
          // Four fields below 256, then four below 65536, so the upper bytes are zero: 0x1234
          // becomes 34 12 00 00.
          uint32_t value = random.Below(i < 4 ? 256 : 65536);
          for (int b = 0; b < 4; ++b) data.push_back(static_cast<uint8_t>(value >> (8 * b)));
        }
        break;
      case 1: {  // instruction-like bytes drawn from a small set
        static const uint8_t kOps[] = {0x55, 0x8b, 0xec, 0x83, 0xc4, 0xe8, 0xff, 0x15, 0x89, 0x45, 0xc3, 0x90};
        for (uint32_t n = 16 + random.Below(200); n > 0; --n) data.push_back(kOps[random.Below(sizeof(kOps))]);
        break;
      }
      case 2:  // padding
        data.insert(data.end(), random.Below(300), 0);
        break;
      default: {  // a copy of something seen earlier
        // Leaves only the switch; the loop draws again. From 64 bytes on, from is at most size -
        // 33, so the modulus below is at least 29 and the source ends before the old end of data.
        if (data.size() < 64) break;
        size_t from = random.Below(static_cast<uint32_t>(data.size() - 32));
        size_t length = 4 + random.Below(static_cast<uint32_t>(data.size() - from - 4 < 280 ? data.size() - from - 4 : 280));
        for (size_t i = 0; i < length; ++i) data.push_back(data[from + i]);
      }
    }
  }
  data.resize(size);
  return data;
}

std::vector<uint8_t> MakeRandom(size_t size, uint32_t seed) {
  Random random{seed | 1};
  std::vector<uint8_t> data(size);
  for (auto& byte : data) byte = static_cast<uint8_t>(random.Next() >> 24);
  return data;
}

// Long runs of one byte and of short patterns, as in bitmaps and zero-filled sections.
std::vector<uint8_t> MakeRuns(size_t size, uint32_t seed) {
  Random random{seed | 1};
  std::vector<uint8_t> data;
  while (data.size() < size) {
    // The inner draw picks short or long runs; long ones can exceed Deflate's 32 KiB history.
    size_t length = 1 + random.Below(random.Below(2) ? 70000 : 600);
    size_t period = 1 + random.Below(4);
    uint8_t pattern[4];
    // Fills all four bytes even when period uses fewer.
    for (auto& byte : pattern) byte = static_cast<uint8_t>(random.Next());
    for (size_t i = 0; i < length; ++i) data.push_back(pattern[i % period]);
  }
  data.resize(size);
  return data;
}

std::vector<CorpusItem> MixedCorpus(size_t scale) {
  std::vector<uint8_t> mixed = MakeText(40000 * scale, 7);
  for (auto& part : {MakeBinary(60000 * scale, 8), MakeRandom(9000 * scale, 9), MakeRuns(50000 * scale, 10)})
    mixed.insert(mixed.end(), part.begin(), part.end());
  // The first four items ignore scale.
  return {
      {"one byte", {'x'}},
      {"three equal bytes", {'a', 'a', 'a'}},
      {"short text", {'s', 'e', 't', 'u', 'p', '\r', '\n'}},
      {"zeros", std::vector<uint8_t>(1000, 0)},
      {"text", MakeText(120000 * scale, 1)},
      {"binary", MakeBinary(200000 * scale, 2)},
      {"random", MakeRandom(70000 * scale, 3)},
      {"runs", MakeRuns(300000 * scale, 4)},
      {"mixed", mixed},
  };
}

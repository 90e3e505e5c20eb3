// The LZMA decoder and the x86 branch converter against liblzma: round trips of the mixed
// corpus and real PE files under each kind of properties, the windowed decode with small
// windows and a refusing sink, every cut and damaged bytes of a few streams, and the header's
// and the memory's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "payload/lzma.h"
#include "tests/native/payload/deflate_corpus.h"
#include "tests/native/payload/lzma_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

// malloc and free, counted, with the sizes asked for, optionally refusing every request.
struct CountingMemory {
  static int allocations, releases;
  static int32_t largest;
  static bool refuse;
  static void* Allocate(int32_t size) {
    ++allocations;
    largest = std::max(largest, size);
    return refuse ? nullptr : std::malloc(static_cast<size_t>(size));
  }
  static void Release(void* block) {
    ++releases;
    std::free(block);
  }
  static void Reset(bool refuseAll = false) {
    allocations = releases = 0;
    largest = 0;
    refuse = refuseAll;
  }
};
int CountingMemory::allocations, CountingMemory::releases;
int32_t CountingMemory::largest;
bool CountingMemory::refuse;
const InflateMemory kMemory = {CountingMemory::Allocate, CountingMemory::Release};

struct Decoded {
  InflateResult result;
  Bytes output;
};

// Stream and output each in a heap block of exactly their size, so that AddressSanitizer sees
// any access past either end. The output block is poisoned with a pattern: the bytes past
// written must stay what they were.
Decoded Decode(const Bytes& stream, int32_t size, bool refuseMemory = false) {
  uint8_t* source = new uint8_t[stream.size() + 1];
  std::copy(stream.begin(), stream.end(), source);
  uint8_t* destination = new uint8_t[size > 0 ? size : 1];
  std::fill(destination, destination + size, 0xA5);
  CountingMemory::Reset(refuseMemory);
  Decoded decoded;
  decoded.result = LzmaDecode(destination, source, source + stream.size(), size, kMemory);
  decoded.output.assign(destination, destination + decoded.result.written);
  for (int32_t i = decoded.result.written; i < size; ++i)
    if (destination[i] != 0xA5) ADD_FAILURE() << "byte " << i << " written past the result";
  delete[] destination;
  delete[] source;
  EXPECT_LE(CountingMemory::allocations, 1);
  EXPECT_EQ(CountingMemory::releases, refuseMemory ? 0 : CountingMemory::allocations);
  EXPECT_LE(CountingMemory::largest, kLzmaMaxStateBytes);
  EXPECT_FALSE(decoded.result.dropped);
  return decoded;
}

struct Streamed {
  InflateResult result;
  Bytes output;
  std::vector<int32_t> runs;
  int refuseAt = 0;  // the run the sink refuses, 0 for none
};

bool Collect(void* context, const uint8_t* data, int32_t length) {
  auto& streamed = *static_cast<Streamed*>(context);
  EXPECT_GT(length, 0);
  streamed.output.insert(streamed.output.end(), data, data + length);
  streamed.runs.push_back(length);
  return static_cast<int>(streamed.runs.size()) != streamed.refuseAt;
}

Streamed DecodeThrough(const Bytes& stream, int32_t size, int32_t windowSize, int refuseAt = 0) {
  Streamed streamed;
  streamed.refuseAt = refuseAt;
  uint8_t* source = new uint8_t[stream.size() + 1];
  std::copy(stream.begin(), stream.end(), source);
  uint8_t* window = new uint8_t[windowSize > 0 ? windowSize : 1];
  InflateSink sink = {Collect, &streamed};
  CountingMemory::Reset();
  streamed.result = LzmaToSink(sink, window, windowSize, source, source + stream.size(), size, kMemory);
  delete[] window;
  delete[] source;
  EXPECT_EQ(CountingMemory::releases, CountingMemory::allocations);
  EXPECT_EQ(streamed.result.written, static_cast<int32_t>(streamed.output.size()));
  for (int32_t run : streamed.runs) EXPECT_LE(run, windowSize);
  return streamed;
}

Bytes ReadFile(const std::string& path, size_t limit) {
  std::ifstream file(path, std::ios::binary);
  Bytes data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (data.size() > limit) data.resize(limit);
  return data;
}

// Wine's own PE files, as the setup's payload holds programs and libraries.
std::vector<CorpusItem> PeFiles() {
  std::vector<CorpusItem> items;
  for (const char* name : {"comctl32.dll", "msidb.exe"}) {
    Bytes data = ReadFile(std::string("/usr/lib/i386-linux-gnu/wine/i386-windows/") + name, 300000);
    if (!data.empty()) items.push_back({name, data});
  }
  return items;
}

std::vector<CorpusItem> Corpus() {
  std::vector<CorpusItem> items = MixedCorpus();
  for (CorpusItem& item : PeFiles()) items.push_back(item);
  return items;
}

void ExpectRoundTrip(const CorpusItem& item, const LzmaSettings& settings, const std::string& what) {
  SCOPED_TRACE(item.name + " " + what);
  Bytes stream = LzmaCompress(item.data, settings);
  int32_t size = static_cast<int32_t>(item.data.size());
  Decoded decoded = Decode(stream, size);
  EXPECT_EQ(decoded.result.status, InflateStatus::Complete);
  EXPECT_TRUE(decoded.output == item.data);
  int32_t window = LzmaWindowSize(stream.data(), stream.data() + stream.size(), size);
  Streamed streamed = DecodeThrough(stream, size, window);
  EXPECT_EQ(streamed.result.status, InflateStatus::Complete);
  EXPECT_TRUE(streamed.output == item.data);
}

TEST(Lzma, RoundTripsTheCorpusUnderEachKindOfProperties) {
  struct Case {
    int lc, lp, pb;
    uint32_t dictionary;
    int preset;
    bool endMarker;
  };
  const Case cases[] = {
      {3, 0, 2, 1 << 20, 6, false},  // liblzma's defaults
      {3, 0, 2, 1 << 20, 6, true},   // with the end marker
      {0, 0, 0, 1 << 16, 9, false},  // no context; the normal mode's optimum parsing
      {4, 0, 4, 4096, 1, true},      // the most literal context, the smallest dictionary, fast mode
      {0, 4, 2, 1 << 18, 6, false},  // the most literal position bits
      {1, 3, 1, 65536 + 7, 3, true},
      {2, 2, 3, 1 << 22, 2, false},
  };
  std::vector<CorpusItem> corpus = Corpus();
  for (const Case& c : cases) {
    LzmaSettings settings;
    settings.lc = c.lc, settings.lp = c.lp, settings.pb = c.pb;
    settings.dictionarySize = c.dictionary, settings.preset = c.preset, settings.endMarker = c.endMarker;
    std::string what = "lc" + std::to_string(c.lc) + " lp" + std::to_string(c.lp) + " pb" + std::to_string(c.pb) +
                       " dictionary " + std::to_string(c.dictionary);
    for (const CorpusItem& item : corpus) ExpectRoundTrip(item, settings, what);
  }
}

TEST(Lzma, RoundTripsPeFilesThroughTheX86Filter) {
  for (const CorpusItem& item : PeFiles()) {
    SCOPED_TRACE(item.name);
    LzmaSettings settings;
    settings.x86 = true;
    Bytes stream = LzmaCompress(item.data, settings);
    Decoded decoded = Decode(stream, static_cast<int32_t>(item.data.size()));
    ASSERT_EQ(decoded.result.status, InflateStatus::Complete);
    X86Converter converter = {};
    int32_t done = X86Decode(converter, decoded.output.data(), static_cast<int32_t>(decoded.output.size()));
    EXPECT_GE(done, static_cast<int32_t>(decoded.output.size()) - 4);
    EXPECT_TRUE(decoded.output == item.data);
  }
}

// The window: as small as the stream allows, a few odd sizes, and the whole file; the sink gets
// the output in order, a window's worth at a time, and a refusal stops the decode there.
TEST(Lzma, DecodesThroughSmallWindows) {
  Bytes data = MakeText(300000, 7);
  Bytes binary = MakeBinary(100000, 3);
  data.insert(data.end(), binary.begin(), binary.end());
  LzmaSettings settings;
  settings.dictionarySize = 4096;
  settings.preset = 9;
  Bytes stream = LzmaCompress(data, settings);
  int32_t size = static_cast<int32_t>(data.size());
  ASSERT_EQ(LzmaWindowSize(stream.data(), stream.data() + stream.size(), size), 4096);
  for (int32_t window : {4096, 4097, 5000, 65536, size - 1, size, size + 100}) {
    SCOPED_TRACE(window);
    Streamed streamed = DecodeThrough(stream, size, window);
    EXPECT_EQ(streamed.result.status, InflateStatus::Complete);
    EXPECT_TRUE(streamed.output == data);
    for (size_t i = 0; i + 1 < streamed.runs.size(); ++i) EXPECT_EQ(streamed.runs[i], std::min(window, size));
  }
  for (int refuseAt : {1, 2, 50, 98}) {  // 98: the last run, which is not a full window
    SCOPED_TRACE(refuseAt);
    Streamed streamed = DecodeThrough(stream, size, 4096, refuseAt);
    EXPECT_EQ(streamed.result.status, InflateStatus::Stopped);
    EXPECT_EQ(static_cast<int>(streamed.runs.size()), refuseAt);
    EXPECT_TRUE(std::equal(streamed.output.begin(), streamed.output.end(), data.begin()));
  }
  Streamed small = DecodeThrough(stream, size, 4095);
  EXPECT_EQ(small.result.status, InflateStatus::NoMemory);
  EXPECT_EQ(small.result.written, 0);
}

// A stream whose matches reach further back than its header's dictionary size says decodes into
// a whole buffer, but through a window of that size it is malformed, never read out of bounds.
TEST(Lzma, RefusesMatchesBeyondTheWindow) {
  Bytes data = MakeText(200000, 11);
  LzmaSettings settings;
  settings.dictionarySize = 1 << 20;
  Bytes stream = LzmaCompress(data, settings);
  stream[1] = 0, stream[2] = 0x10, stream[3] = 0, stream[4] = 0;  // claims 4 KiB
  int32_t size = static_cast<int32_t>(data.size());
  EXPECT_EQ(Decode(stream, size).result.status, InflateStatus::Complete);
  Streamed streamed = DecodeThrough(stream, size, 4096);
  EXPECT_EQ(streamed.result.status, InflateStatus::Malformed);
  EXPECT_TRUE(std::equal(streamed.output.begin(), streamed.output.end(), data.begin()));
}

TEST(Lzma, KeepsTheHeaderAndMemoryRules) {
  Bytes data = MakeText(5000, 1);
  Bytes stream = LzmaCompress(data);
  int32_t size = static_cast<int32_t>(data.size());
  auto withByte = [&](size_t at, uint8_t value) {
    Bytes changed = stream;
    changed[at] = value;
    return changed;
  };
  EXPECT_EQ(Decode(withByte(0, 225), size).result.status, InflateStatus::Malformed);  // no such properties
  EXPECT_EQ(Decode(withByte(0, 4 + 9), size).result.status, InflateStatus::Malformed);  // lc 4 + lp 1
  EXPECT_EQ(Decode(withByte(5, 1), size).result.status, InflateStatus::Malformed);  // the coder's first byte
  EXPECT_EQ(Decode(Bytes(stream.begin(), stream.begin() + 4), size).result.status, InflateStatus::Malformed);
  Decoded empty = Decode(Bytes(stream.begin(), stream.begin() + 5), 0);
  EXPECT_EQ(empty.result.status, InflateStatus::Complete);
  EXPECT_EQ(empty.result.written, 0);
  Decoded refused = Decode(stream, size, true);
  EXPECT_EQ(refused.result.status, InflateStatus::NoMemory);
  EXPECT_EQ(refused.result.written, 0);

  struct WindowCase {
    uint32_t dictionary;
    int32_t size, expected;
  };
  for (WindowCase c : {WindowCase{1 << 20, 5000, 5000}, WindowCase{1 << 20, 3 << 20, 1 << 20},
                       WindowCase{100, 1 << 20, 4096}, WindowCase{100, 10, 10}, WindowCase{0xFFFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
                       WindowCase{1 << 16, 0, 1}}) {
    Bytes header = {0x5D, static_cast<uint8_t>(c.dictionary), static_cast<uint8_t>(c.dictionary >> 8),
                    static_cast<uint8_t>(c.dictionary >> 16), static_cast<uint8_t>(c.dictionary >> 24)};
    EXPECT_EQ(LzmaWindowSize(header.data(), header.data() + 5, c.size), c.expected) << c.dictionary << " " << c.size;
  }
  Bytes bad = {225, 0, 0, 1, 0};
  EXPECT_EQ(LzmaWindowSize(bad.data(), bad.data() + 5, 100), 0);
  EXPECT_EQ(LzmaWindowSize(stream.data(), stream.data() + 4, 100), 0);
}

// The file's size decides where decoding stops: an end marker before it is malformed, bytes
// after it are never looked at.
TEST(Lzma, StopsAtTheFilesSize) {
  Bytes data = MakeText(20000, 5);
  LzmaSettings settings;
  settings.endMarker = true;
  Bytes stream = LzmaCompress(data, settings);
  int32_t size = static_cast<int32_t>(data.size());
  Decoded longer = Decode(stream, size + 1);
  EXPECT_EQ(longer.result.status, InflateStatus::Malformed);
  EXPECT_EQ(longer.result.written, size);
  Decoded shorter = Decode(stream, size - 1000);
  EXPECT_EQ(shorter.result.status, InflateStatus::Complete);
  EXPECT_TRUE(std::equal(shorter.output.begin(), shorter.output.end(), data.begin()));
}

// Every cut of a few streams, and every byte of them damaged: malformed or a clean result (the
// one liblzma gives where liblzma decodes it), and never an access out of bounds.
TEST(Lzma, SurvivesCutAndDamagedStreams) {
  std::vector<CorpusItem> samples = {{"text", MakeText(3000, 2)}, {"binary", MakeBinary(2000, 4)},
                                     {"runs", MakeRuns(4000, 6)}, {"random", MakeRandom(300, 8)}};
  for (const CorpusItem& sample : samples) {
    SCOPED_TRACE(sample.name);
    for (bool endMarker : {false, true}) {
      LzmaSettings settings;
      settings.endMarker = endMarker;
      settings.dictionarySize = 4096;
      Bytes stream = LzmaCompress(sample.data, settings);
      int32_t size = static_cast<int32_t>(sample.data.size());
      size_t completeCuts = 0;
      for (size_t cut = 0; cut < stream.size(); ++cut) {
        Bytes part(stream.begin(), stream.begin() + cut);
        Decoded decoded = Decode(part, size);
        Bytes expected;
        bool reference = LiblzmaDecodes(part.data(), part.size(), size, expected);
        if (decoded.result.status == InflateStatus::Complete) {
          ++completeCuts;
          EXPECT_TRUE(decoded.output == sample.data) << cut;
        } else {
          EXPECT_EQ(decoded.result.status, InflateStatus::Malformed) << cut;
          EXPECT_FALSE(reference) << cut;
        }
      }
      EXPECT_LE(completeCuts, endMarker ? 10u : 4u);  // the coder's last bytes, the marker's
      for (size_t at = kLzmaHeaderSize; at < stream.size(); ++at) {
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
          Bytes damaged = stream;
          damaged[at] ^= flip;
          Decoded decoded = Decode(damaged, size);
          Bytes expected;
          if (LiblzmaDecodes(damaged.data(), damaged.size(), size, expected)) {
            EXPECT_EQ(decoded.result.status, InflateStatus::Complete) << at;
            EXPECT_TRUE(decoded.output == expected) << at;
          } else if (decoded.result.status != InflateStatus::Malformed) {
            EXPECT_EQ(decoded.result.status, InflateStatus::Complete) << at;
          }
          Streamed streamed = DecodeThrough(damaged, size, 4096);
          EXPECT_EQ(streamed.result.status, decoded.result.status) << at;
          EXPECT_TRUE(streamed.output == decoded.output) << at;
        }
      }
    }
  }
}

// ---- Chains of segments ----

// A chain decodes into a buffer and through windows as small as its dictionary, whatever the
// segments' sizes against the window's, with the previous byte and the distances reaching back
// across each segment's start; liblzma reads it the same way.
TEST(LzmaChain, RoundTripsSegmentsEncodedWithAPresetDictionary) {
  std::vector<CorpusItem> samples = PeFiles();
  Bytes mixed = MakeText(150000, 21);
  Bytes binary = MakeBinary(60000, 5);
  mixed.insert(mixed.end(), binary.begin(), binary.end());
  samples.push_back({"text and binary", mixed});
  samples.push_back({"runs", MakeRuns(40000, 3)});
  struct Case {
    int lc;
    uint32_t dictionary;
    size_t segment;
    int preset;
  };
  const Case cases[] = {
      {2, 1 << 20, 65536, 9},   // the packer's kind: segments smaller than the dictionary
      {3, 4096, 10000, 6},      // segments larger than the dictionary, the window smallest
      {0, 1 << 16, 4097, 1},    // fast mode, an odd segment size
      {4, 1 << 18, 1, 6},       // one byte a segment, for the first few hundred
  };
  for (const CorpusItem& sample : samples) {
    for (const Case& c : cases) {
      Bytes data = c.segment == 1 ? Bytes(sample.data.begin(), sample.data.begin() + 300) : sample.data;
      SCOPED_TRACE(sample.name + " lc" + std::to_string(c.lc) + " dictionary " + std::to_string(c.dictionary) +
                   " segment " + std::to_string(c.segment));
      LzmaSettings settings;
      settings.lc = c.lc, settings.lp = 0, settings.pb = 0;
      settings.dictionarySize = c.dictionary, settings.preset = c.preset;
      Bytes stream = LzmaCompressChain(data, c.segment, settings);
      ASSERT_EQ(stream[0], kLzmaChainMark);
      int32_t size = static_cast<int32_t>(data.size());
      Bytes reference;
      EXPECT_TRUE(LiblzmaDecodesChain(stream.data(), stream.size(), data.size(), reference));
      EXPECT_TRUE(reference == data);
      Decoded decoded = Decode(stream, size);
      EXPECT_EQ(decoded.result.status, InflateStatus::Complete);
      EXPECT_TRUE(decoded.output == data);
      int32_t needed = LzmaWindowSize(stream.data(), stream.data() + stream.size(), size);
      EXPECT_EQ(needed, std::min<int32_t>(std::max<uint32_t>(c.dictionary, 4096), size));
      for (int32_t window : {needed, needed + 1, needed + 4099, size}) {
        Streamed streamed = DecodeThrough(stream, size, window);
        EXPECT_EQ(streamed.result.status, InflateStatus::Complete) << window;
        EXPECT_TRUE(streamed.output == data) << window;
      }
    }
  }
}

// Every cut of a chain and damaged bytes in its table and each segment: malformed or a clean
// result (liblzma's where liblzma decodes it), through a window as into a buffer.
TEST(LzmaChain, SurvivesCutAndDamagedChains) {
  Bytes data = MakeText(2500, 4);
  Bytes binary = MakeBinary(1500, 9);
  data.insert(data.end(), binary.begin(), binary.end());
  LzmaSettings settings;
  settings.lc = 3, settings.lp = 0, settings.pb = 0, settings.dictionarySize = 4096;
  Bytes stream = LzmaCompressChain(data, 1300, settings);
  int32_t size = static_cast<int32_t>(data.size());
  size_t completeCuts = 0;
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    Bytes part(stream.begin(), stream.begin() + cut);
    Decoded decoded = Decode(part, size);
    if (decoded.result.status == InflateStatus::Complete) {
      ++completeCuts;
      EXPECT_TRUE(decoded.output == data) << cut;
    } else {
      EXPECT_EQ(decoded.result.status, InflateStatus::Malformed) << cut;
    }
  }
  EXPECT_LE(completeCuts, 4u);  // the last coder's last bytes
  for (size_t at = 0; at < stream.size(); ++at) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes damaged = stream;
      damaged[at] ^= flip;
      Decoded decoded = Decode(damaged, size);
      Bytes expected;
      if (LiblzmaDecodesChain(damaged.data(), damaged.size(), data.size(), expected)) {
        EXPECT_EQ(decoded.result.status, InflateStatus::Complete) << at;
        EXPECT_TRUE(decoded.output == expected) << at;
      } else if (decoded.result.status != InflateStatus::Malformed) {
        EXPECT_EQ(decoded.result.status, InflateStatus::Complete) << at;
      }
      Streamed streamed = DecodeThrough(damaged, size, 4096);
      if (decoded.result.status != InflateStatus::Malformed || decoded.result.written > 0) {
        EXPECT_EQ(streamed.result.status, decoded.result.status) << at;
        EXPECT_TRUE(streamed.output == decoded.output) << at;
      } else {
        EXPECT_NE(streamed.result.status, InflateStatus::Complete) << at;
      }
    }
  }
}

// A segment table that does not describe the file is malformed before anything is decoded,
// an empty file's too (no early answer for size 0); one whose coded sizes are wrong never
// gives other bytes than the file's as complete.
TEST(LzmaChain, RefusesABadSegmentTable) {
  Bytes data = MakeText(9000, 8);
  LzmaSettings settings;
  settings.lc = 2, settings.lp = 0, settings.pb = 0, settings.dictionarySize = 8192;
  Bytes stream = LzmaCompressChain(data, 3000, settings);  // three segments
  const int32_t size = static_cast<int32_t>(data.size());
  auto put = [](Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  auto get = [&](size_t at) { return stream[at] | stream[at + 1] << 8 | stream[at + 2] << 16 | uint32_t(stream[at + 3]) << 24; };
  ASSERT_EQ(get(6), 3u);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  const Case malformed[] = {
      {"no segments", 6, 0},
      {"more segments than the input holds", 6, 0x10000000},
      {"one more segment than the table has", 6, 4},  // the first one's data read as its entry
      {"fewer bytes than the file", 10, 2999},
      {"more bytes than the file", 18, 3001},
      {"a segment of no bytes", 26, 0},
      {"sizes that wrap around", 10, 0xFFFFFFFF},
      {"lp 1 in a chain", 1, 2 + 9},
      {"pb 1 in a chain", 1, 2 + 45},
  };
  auto expectMalformed = [](const Bytes& chain, int32_t asked) {
    Decoded decoded = Decode(chain, asked);
    EXPECT_EQ(decoded.result.status, InflateStatus::Malformed);
    EXPECT_EQ(decoded.result.written, 0);
    EXPECT_EQ(CountingMemory::allocations, 0);
    Streamed streamed = DecodeThrough(chain, asked, 8192);
    EXPECT_EQ(streamed.result.status, InflateStatus::Malformed);
    EXPECT_EQ(streamed.result.written, 0);
  };
  for (int32_t asked : {size, 0}) {
    for (const Case& c : malformed) {
      SCOPED_TRACE(std::string(c.what) + " for " + std::to_string(asked) + " bytes");
      Bytes damaged = stream;
      if (c.at == 1)
        damaged[1] = static_cast<uint8_t>(c.value);
      else
        put(damaged, c.at, c.value);
      expectMalformed(damaged, asked);
    }
  }
  {
    SCOPED_TRACE("the whole chain for an empty file");
    expectMalformed(stream, 0);
  }
  {
    SCOPED_TRACE("the header of one segment of no bytes, for an empty file");
    Bytes header(stream.begin(), stream.begin() + kLzmaChainHeaderSize + kLzmaSegmentEntrySize);
    put(header, 6, 1);
    put(header, 10, 0);
    put(header, 14, 0);
    expectMalformed(header, 0);
  }
  EXPECT_EQ(Decode(stream, size + 1).result.status, InflateStatus::Malformed);
  for (int64_t shift : {-5, -1, 1, 5}) {  // the first segment's coded size wrong: the second starts elsewhere
    SCOPED_TRACE(shift);
    Bytes damaged = stream;
    put(damaged, 14, static_cast<uint32_t>(get(14) + shift));
    Decoded decoded = Decode(damaged, size);
    if (decoded.result.status == InflateStatus::Complete) EXPECT_TRUE(decoded.output == data);
    else EXPECT_EQ(decoded.result.status, InflateStatus::Malformed);
  }
  Bytes header(stream.begin(), stream.begin() + kLzmaChainHeaderSize + 3 * kLzmaSegmentEntrySize);
  EXPECT_EQ(LzmaWindowSize(header.data(), header.data() + header.size(), size), 8192);
  EXPECT_EQ(LzmaWindowSize(header.data(), header.data() + header.size() - 1, size), 0);  // the table cut
  Bytes empty = Decode(header, size).output;
  EXPECT_TRUE(empty.empty());
}

// ---- The x86 branch converter ----

// Bytes dense with E8 and E9 and near operands, where the filter's rules about neighbouring
// candidates all come into play.
Bytes BranchyBytes(size_t size, uint32_t seed) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245 + 12345;
    uint32_t r = seed >> 16;
    data[i] = r % 5 == 0 ? 0xE8 : r % 5 == 1 ? 0xE9 : r % 5 == 2 ? 0x00 : r % 5 == 3 ? 0xFF : static_cast<uint8_t>(r >> 3);
  }
  return data;
}

// Decodes data in pieces of the given sizes (cycled), passing back the held bytes each time.
Bytes ConvertInPieces(const Bytes& data, const std::vector<size_t>& pieces) {
  Bytes output;
  Bytes held;
  X86Converter converter = {};
  size_t at = 0, piece = 0;
  while (at < data.size()) {
    size_t take = std::min(pieces[piece++ % pieces.size()], data.size() - at);
    Bytes buffer = held;
    buffer.insert(buffer.end(), data.begin() + at, data.begin() + at + take);
    at += take;
    int32_t done = X86Decode(converter, buffer.data(), static_cast<int32_t>(buffer.size()));
    EXPECT_GE(done, static_cast<int32_t>(buffer.size()) - 4);
    EXPECT_LE(done, static_cast<int32_t>(buffer.size()));
    output.insert(output.end(), buffer.begin(), buffer.begin() + done);
    held.assign(buffer.begin() + done, buffer.end());
  }
  output.insert(output.end(), held.begin(), held.end());
  return output;
}

TEST(X86Branches, DecodesAsLiblzmaDoesInOneCallAndInPieces) {
  std::vector<CorpusItem> samples = PeFiles();
  samples.push_back({"branchy", BranchyBytes(200000, 9)});
  samples.push_back({"branchy small", BranchyBytes(37, 2)});
  samples.push_back({"text", MakeText(50000, 3)});
  samples.push_back({"tiny", Bytes{0xE8, 1, 2}});
  for (const CorpusItem& sample : samples) {
    SCOPED_TRACE(sample.name);
    Bytes expected = LiblzmaX86Decode(sample.data);
    if (sample.name != "text" && sample.name != "tiny") {
      EXPECT_FALSE(expected == sample.data);  // there is work to do
    }
    EXPECT_TRUE(ConvertInPieces(sample.data, {sample.data.size()}) == expected);
    for (size_t piece : {1, 2, 3, 4, 5, 6, 7, 9, 4096}) EXPECT_TRUE(ConvertInPieces(sample.data, {piece}) == expected) << piece;
    EXPECT_TRUE(ConvertInPieces(sample.data, {1, 5, 2, 13, 7, 4, 3, 8}) == expected);
  }
}

}  // namespace

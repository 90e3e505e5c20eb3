// The decoder against zlib and libdeflate streams, and against hand-built streams for the
// rules and the malformed inputs that no encoder writes.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "payload/inflate.h"
#include "tests/native/payload/deflate_corpus.h"
#include "tests/native/payload/deflate_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// calloc and free, counted, optionally refusing the n-th request.
struct CountingMemory {
  static int allocations, releases, refuseAt;
  static void* Allocate(int32_t size) {
    if (++allocations == refuseAt) return nullptr;
    return std::calloc(1, static_cast<size_t>(size));
  }
  static void Release(void* block) {
    ++releases;
    std::free(block);
  }
  static void Reset(int refuse = 0) {
    allocations = releases = 0;
    refuseAt = refuse;
  }
};
int CountingMemory::allocations, CountingMemory::releases, CountingMemory::refuseAt;
const InflateMemory kMemory = {CountingMemory::Allocate, CountingMemory::Release};

struct Decoded {
  InflateResult result;
  Bytes output;
};

// The stream and the output each in a heap block of exactly their size, so that AddressSanitizer
// sees any access past either end.
Decoded Decode(const Bytes& stream, int32_t size) {
  uint8_t* source = new uint8_t[stream.size() + 1];  // +1: a valid pointer for an empty stream
  std::copy(stream.begin(), stream.end(), source);
  uint8_t* destination = new uint8_t[size > 0 ? size : 1]();
  CountingMemory::Reset();
  Decoded decoded;
  decoded.result = Inflate(destination, source, source + stream.size(), size, kMemory);
  decoded.output.assign(destination, destination + size);
  delete[] destination;
  delete[] source;
  EXPECT_EQ(CountingMemory::allocations, 4);
  EXPECT_EQ(CountingMemory::releases, 4);
  EXPECT_GE(decoded.result.written, 0);
  EXPECT_LE(decoded.result.written, size);
  return decoded;
}

// The streaming form's output, collected from its sink. refuseAt: the sink refuses its n-th run.
struct Streamed {
  InflateResult result;
  Bytes output;
  int runs = 0;
  std::vector<int32_t> runLengths;
  int refuseAt = 0;
  bool calledAfterRefusal = false;
};

bool CollectRun(void* context, const uint8_t* data, int32_t length) {
  auto& streamed = *static_cast<Streamed*>(context);
  if (streamed.refuseAt && streamed.runs >= streamed.refuseAt) streamed.calledAfterRefusal = true;
  EXPECT_GT(length, 0);
  streamed.output.insert(streamed.output.end(), data, data + length);
  streamed.runLengths.push_back(length);
  return ++streamed.runs != streamed.refuseAt;
}

// Like Decode, through a window of windowSize bytes in a heap block of exactly that size.
Streamed DecodeToSink(const Bytes& stream, int32_t size, int32_t windowSize, int refuseAt = 0) {
  uint8_t* source = new uint8_t[stream.size() + 1];
  std::copy(stream.begin(), stream.end(), source);
  uint8_t* window = new uint8_t[windowSize];
  Streamed streamed;
  streamed.refuseAt = refuseAt;
  InflateSink sink = {CollectRun, &streamed};
  CountingMemory::Reset();
  streamed.result = InflateToSink(sink, window, windowSize, source, source + stream.size(), size, kMemory);
  delete[] window;
  delete[] source;
  EXPECT_EQ(CountingMemory::allocations, CountingMemory::releases);
  EXPECT_FALSE(streamed.calledAfterRefusal);
  EXPECT_EQ(streamed.result.written, static_cast<int32_t>(streamed.output.size()));
  return streamed;
}

// Window sizes: the least, one odd size, and one that holds everything the tests decode.
const int32_t kWindowSizes[] = {65536, 65536 + 4093, 1 << 20};

// The streaming form gives what the buffer form gives, for each window size.
void ExpectSameThroughEveryWindow(const Bytes& stream, int32_t size) {
  Decoded whole = Decode(stream, size);
  for (int32_t windowSize : kWindowSizes) {
    SCOPED_TRACE(windowSize);
    Streamed streamed = DecodeToSink(stream, size, windowSize);
    EXPECT_EQ(streamed.result.status, whole.result.status);
    EXPECT_EQ(streamed.result.written, whole.result.written);
    EXPECT_EQ(streamed.result.dropped, whole.result.dropped);
    EXPECT_TRUE(streamed.output == Bytes(whole.output.begin(), whole.output.begin() + whole.result.written));
  }
}

// ---- Encoders and the oracle ----

Bytes ZlibDeflate(const Bytes& data, int level, int strategy) {
  z_stream z = {};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytes::value_type*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes LibdeflateDeflate(const Bytes& data, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_deflate_compress_bound(compressor, data.size()));
  out.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
  libdeflate_free_compressor(compressor);
  EXPECT_FALSE(out.empty());
  return out;
}

Bytes ZlibInflate(const Bytes& stream, size_t size) {
  z_stream z = {};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  Bytes out(size + 1);
  z.next_in = const_cast<Bytes::value_type*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

struct Encoder {
  std::string name;
  Bytes (*compress)(const Bytes&, int, int);
  int level;
  int strategy;
};

Bytes Zlib(const Bytes& data, int level, int strategy) { return ZlibDeflate(data, level, strategy); }
Bytes Libdeflate(const Bytes& data, int level, int) { return LibdeflateDeflate(data, level); }

std::vector<Encoder> Encoders() {
  std::vector<Encoder> encoders;
  for (int level = 0; level <= 9; ++level)
    encoders.push_back({"zlib_level" + std::to_string(level), Zlib, level, Z_DEFAULT_STRATEGY});
  encoders.push_back({"zlib_filtered", Zlib, 6, Z_FILTERED});
  encoders.push_back({"zlib_huffman_only", Zlib, 6, Z_HUFFMAN_ONLY});
  encoders.push_back({"zlib_rle", Zlib, 6, Z_RLE});
  encoders.push_back({"zlib_fixed", Zlib, 9, Z_FIXED});
  for (int level = 1; level <= 12; ++level)
    encoders.push_back({"libdeflate_level" + std::to_string(level), Libdeflate, level, 0});
  return encoders;
}

// The mixed corpus and a stretch of a real program: this test's own executable.
const std::vector<CorpusItem>& Corpus() {
  static const std::vector<CorpusItem> corpus = [] {
    std::vector<CorpusItem> items = MixedCorpus();
    std::ifstream self("/proc/self/exe", std::ios::binary);
    Bytes program((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
    if (program.size() > 600000) program.resize(600000);
    items.push_back({"this program", program});
    return items;
  }();
  return corpus;
}

class EncoderRoundTrip : public testing::TestWithParam<Encoder> {};

TEST_P(EncoderRoundTrip, DecodesEveryCorpusItemExactly) {
  const Encoder& encoder = GetParam();
  for (const CorpusItem& item : Corpus()) {
    SCOPED_TRACE(item.name);
    Bytes stream = encoder.compress(item.data, encoder.level, encoder.strategy);
    Bytes expected = ZlibInflate(stream, item.data.size());
    ASSERT_EQ(expected, item.data);
    Decoded decoded = Decode(stream, static_cast<int32_t>(item.data.size()));
    EXPECT_EQ(decoded.result.status, InflateStatus::Complete);
    EXPECT_EQ(decoded.result.written, static_cast<int32_t>(item.data.size()));
    EXPECT_FALSE(decoded.result.dropped);
    EXPECT_TRUE(decoded.output == expected);
  }
}

// A few encoders, through windows that wrap many times.
TEST(InflateToSink, GivesWhatInflateGivesForEveryWindowSize) {
  for (const Encoder& encoder : Encoders()) {
    if (encoder.name != "zlib_level0" && encoder.name != "zlib_level1" && encoder.name != "zlib_level9" &&
        encoder.name != "zlib_huffman_only" && encoder.name != "zlib_rle" && encoder.name != "libdeflate_level12")
      continue;
    SCOPED_TRACE(encoder.name);
    for (const CorpusItem& item : Corpus()) {
      SCOPED_TRACE(item.name);
      Bytes stream = encoder.compress(item.data, encoder.level, encoder.strategy);
      int32_t size = static_cast<int32_t>(item.data.size());
      ExpectSameThroughEveryWindow(stream, size);
      ExpectSameThroughEveryWindow(stream, size / 2);  // output past the file's size is dropped
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Encoders, EncoderRoundTrip, testing::ValuesIn(Encoders()),
                         [](const testing::TestParamInfo<Encoder>& info) { return info.param.name; });

// ---- Hand-built streams ----

// Writes Deflate's bit order: header fields and extra bits least significant bit first,
// Huffman codes most significant bit first.
class BitWriter {
 public:
  BitWriter& Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) PutBit((value >> i) & 1);
    return *this;
  }
  BitWriter& Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) PutBit((code >> i) & 1);
    return *this;
  }
  BitWriter& AlignToByte() {
    bitCount = 0;
    return *this;
  }
  BitWriter& Byte(uint8_t value) {
    AlignToByte();
    bytes.push_back(value);
    return *this;
  }
  BitWriter& BlockHeader(bool isFinal, int type) { return Bits(isFinal, 1).Bits(type, 2); }
  BitWriter& Stored(bool isFinal, const std::string& text, int len = -1) {
    BlockHeader(isFinal, 0).AlignToByte();
    uint16_t length = static_cast<uint16_t>(len < 0 ? text.size() : len);
    Byte(length & 0xff).Byte(length >> 8).Byte(~length & 0xff).Byte((~length >> 8) & 0xff);
    for (char c : text) Byte(static_cast<uint8_t>(c));
    return *this;
  }
  // A symbol of the fixed literal/length code.
  BitWriter& Fixed(int symbol) {
    if (symbol < 144) return Code(0x30 + symbol, 8);
    if (symbol < 256) return Code(0x190 + symbol - 144, 9);
    if (symbol < 280) return Code(symbol - 256, 7);
    return Code(0xc0 + symbol - 280, 8);
  }
  BitWriter& FixedText(const std::string& text) {
    for (char c : text) Fixed(static_cast<uint8_t>(c));
    return *this;
  }
  // A copy in the fixed code (distance codes are 5 bits long).
  BitWriter& FixedCopy(int length, int distance) {
    static const int kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int kDistanceBase[] = {1,   2,   3,   4,    5,    7,    9,    13,   17,    25,
                                        33,  49,  65,  97,   129,  193,  257,  385,  513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int lengthCode = 28;
    while (kLengthBase[lengthCode] > length) --lengthCode;
    Fixed(257 + lengthCode);
    Bits(length - kLengthBase[lengthCode], lengthCode < 8 || lengthCode == 28 ? 0 : (lengthCode - 4) / 4);
    int distanceCode = 29;
    while (kDistanceBase[distanceCode] > distance) --distanceCode;
    Code(distanceCode, 5);
    return Bits(distance - kDistanceBase[distanceCode], distanceCode < 4 ? 0 : (distanceCode - 2) / 2);
  }
  BitWriter& EndOfBlock() { return Fixed(256); }

  Bytes bytes;

 private:
  void PutBit(uint32_t bit) {
    if (bitCount == 0) bytes.push_back(0);
    bytes.back() |= static_cast<uint8_t>(bit << bitCount);
    bitCount = (bitCount + 1) % 8;
  }
  int bitCount = 0;
};

// Canonical codes for a list of lengths, as a Deflate encoder assigns them.
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  int count[16] = {};
  for (int length : lengths) ++count[length];
  count[0] = 0;
  uint32_t next[16] = {};
  for (int length = 1; length < 15; ++length) next[length + 1] = (next[length] + count[length]) << 1;
  std::vector<uint32_t> codes(lengths.size());
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
    if (lengths[symbol]) codes[symbol] = next[lengths[symbol]]++;
  return codes;
}

// One item of the code-length sequence of a dynamic block: a length 0-15, or a repeat code
// 16, 17 or 18 with the value of its extra bits.
struct LengthItem {
  int symbol;
  int extra;
};

// A dynamic block's header. codeLengthLengths: the code-length code's lengths by symbol.
struct DynamicHeader {
  int literalCount;
  int distanceCount;
  std::vector<int> codeLengthLengths;
  std::vector<LengthItem> items;

  void Write(BitWriter& out, bool isFinal) const {
    static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int sent = 4;
    for (int i = 0; i < 19; ++i)
      if (codeLengthLengths[kOrder[i]]) sent = std::max(sent, i + 1);
    out.BlockHeader(isFinal, 2).Bits(literalCount - 257, 5).Bits(distanceCount - 1, 5).Bits(sent - 4, 4);
    for (int i = 0; i < sent; ++i) out.Bits(codeLengthLengths[kOrder[i]], 3);
    std::vector<uint32_t> codes = CanonicalCodes(codeLengthLengths);
    for (const LengthItem& item : items) {
      out.Code(codes[item.symbol], codeLengthLengths[item.symbol]);
      if (item.symbol >= 16) out.Bits(item.extra, item.symbol == 16 ? 2 : item.symbol == 17 ? 3 : 7);
    }
  }
};

std::vector<int> Lengths(std::initializer_list<std::pair<int, int>> symbolLengths, size_t count) {
  std::vector<int> lengths(count);
  for (auto [symbol, length] : symbolLengths) lengths[symbol] = length;
  return lengths;
}

// HLIT 258, HDIST 2. Literal/length code: 'a', 'b', 256, 257 (a copy of 3), two bits each;
// distances 1 and 2, two bits each. The last repeat (16) starts in the literal/length part,
// crosses into the distances and runs one length past them.
const DynamicHeader kCrossingRepeat = {
    258, 2, Lengths({{2, 1}, {16, 2}, {18, 2}}, 19),
    {{18, 97 - 11}, {2, 0}, {2, 0}, {18, 127}, {18, 19 - 11}, {2, 0}, {16, 4 - 3}}};

// HLIT 257, HDIST 1. Literal/length code: 'a' one bit, 256 two bits, incomplete: "11" leads
// nowhere. The distance length comes from a final 18 that runs 137 lengths past the end.
const DynamicHeader kOvershootingZeros = {
    257, 1, Lengths({{1, 2}, {2, 2}, {18, 1}}, 19),
    {{18, 97 - 11}, {1, 0}, {18, 127}, {18, 20 - 11}, {2, 0}, {18, 127}}};

Bytes CrossingRepeatStream(const std::vector<std::pair<uint32_t, int>>& codes) {
  BitWriter out;
  kCrossingRepeat.Write(out, true);
  for (auto [code, length] : codes) out.Code(code, length);
  return out.bytes;
}

// Codes of kCrossingRepeat.
const std::pair<uint32_t, int> kA = {0, 2}, kB = {1, 2}, kEnd = {2, 2}, kCopy3 = {3, 2};
const std::pair<uint32_t, int> kDistance1 = {0, 2}, kDistance2 = {1, 2}, kAbsentDistance = {3, 2};

struct StreamCase {
  const char* name;
  Bytes stream;
  int32_t size;
  InflateStatus status;
  std::string output;  // the first bytes of the buffer; the rest stays zero
  bool dropped;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

std::vector<StreamCase> HandBuiltCases() {
  using S = InflateStatus;
  return {
      {"stored block", BitWriter().Stored(true, "abc").bytes, 3, S::Complete, "abc", false},
      {"empty stored block, then a stored block", BitWriter().Stored(false, "").Stored(true, "xy").bytes, 2,
       S::Complete, "xy", false},
      {"empty stored block alone", BitWriter().Stored(true, "").bytes, 0, S::Complete, "", false},
      {"stored, fixed, stored: each starts where the last ended",
       BitWriter().Stored(false, "ab").BlockHeader(false, 1).FixedText("cd").EndOfBlock().Stored(true, "ef").bytes,
       6, S::Complete, "abcdef", false},
      {"fixed block", BitWriter().BlockHeader(true, 1).FixedText("hello").EndOfBlock().bytes, 5, S::Complete,
       "hello", false},
      {"two fixed blocks", BitWriter().BlockHeader(false, 1).FixedText("ab").EndOfBlock()
                               .BlockHeader(true, 1).FixedText("c").FixedCopy(3, 3).EndOfBlock().bytes,
       6, S::Complete, "abcabc", false},
      {"distance 1, length 258", BitWriter().BlockHeader(true, 1).FixedText("z").FixedCopy(258, 1).EndOfBlock().bytes,
       259, S::Complete, Repeat('z', 259), false},
      {"overlapping copy repeats its pattern",
       BitWriter().BlockHeader(true, 1).FixedText("ab").FixedCopy(5, 2).EndOfBlock().bytes, 7, S::Complete,
       "abababa", false},
      {"286 and 287 are skipped",
       BitWriter().BlockHeader(true, 1).FixedText("a").Fixed(286).Fixed(287).FixedText("b").Fixed(286).EndOfBlock().bytes,
       2, S::Complete, "ab", false},
      {"repeat crossing into the distances and past them",
       CrossingRepeatStream({kA, kB, kCopy3, kDistance2, kCopy3, kDistance1, kEnd}), 8, S::Complete, "ababaaaa",
       false},
      {"final 18 running far past the distances", [] {
         BitWriter out;
         kOvershootingZeros.Write(out, true);
         return out.Code(0, 1).Code(0, 1).Code(2, 2).bytes;
       }(),
       2, S::Complete, "aa", false},

      // Output that does not fit.
      {"literals beyond the buffer are dropped one by one",
       BitWriter().BlockHeader(true, 1).FixedText("hello").EndOfBlock().bytes, 3, S::Complete, "hel", true},
      {"stored bytes beyond the buffer are dropped", BitWriter().Stored(true, "abcdef").bytes, 4, S::Complete,
       "abcd", true},
      {"a copy one byte too long is dropped whole, a later literal lands",
       BitWriter().BlockHeader(true, 1).FixedText("ab").FixedCopy(3, 2).FixedText("c").EndOfBlock().bytes, 4,
       S::Complete, "abc", true},
      {"a copy that just fits is kept",
       BitWriter().BlockHeader(true, 1).FixedText("ab").FixedCopy(3, 2).EndOfBlock().bytes, 5, S::Complete,
       "ababa", false},

      // Malformed streams: decoding stops, what was written stays.
      {"empty input", {}, 4, S::Malformed, "", false},
      {"reserved block type", BitWriter().BlockHeader(false, 1).FixedText("ab").EndOfBlock().BlockHeader(true, 3).bytes,
       4, S::Malformed, "ab", false},
      {"stream ends before its final block", BitWriter().BlockHeader(false, 1).FixedText("ab").EndOfBlock().bytes, 4,
       S::Malformed, "ab", false},
      {"stored length past the end of the input", BitWriter().Stored(true, "abc", 4).bytes, 4, S::Malformed, "",
       false},
      {"back-reference before the start", BitWriter().BlockHeader(true, 1).FixedCopy(3, 1).EndOfBlock().bytes, 4,
       S::Malformed, "", false},
      {"back-reference one byte too far",
       BitWriter().BlockHeader(true, 1).FixedText("ab").FixedCopy(3, 3).EndOfBlock().bytes, 8, S::Malformed, "ab",
       false},
      {"too far even when the copy would be dropped",
       BitWriter().BlockHeader(true, 1).FixedText("ab").FixedCopy(258, 3).EndOfBlock().bytes, 8, S::Malformed, "ab",
       false},
      {"distance code 30",
       BitWriter().BlockHeader(true, 1).FixedText("ab").Fixed(257).Code(30, 5).EndOfBlock().bytes, 8,
       S::Malformed, "ab", false},
      {"distance code 31",
       BitWriter().BlockHeader(true, 1).FixedText("ab").Fixed(257).Code(31, 5).EndOfBlock().bytes, 8,
       S::Malformed, "ab", false},
      {"absent branch in the literal/length code", [] {
         BitWriter out;
         kOvershootingZeros.Write(out, true);
         return out.Code(0, 1).Code(3, 2).Code(2, 2).bytes;
       }(),
       2, S::Malformed, "a", false},
      {"absent branch in the distance code", CrossingRepeatStream({kA, kCopy3, kAbsentDistance, kEnd}), 8,
       S::Malformed, "a", false},
      {"absent branch in the code-length code", [] {
         DynamicHeader header = kCrossingRepeat;
         header.codeLengthLengths = Lengths({{2, 1}, {16, 2}}, 19);  // "11" leads nowhere
         header.items = {{2, 0}};
         BitWriter out;
         header.Write(out, true);
         return out.Code(3, 2).bytes;
       }(),
       8, S::Malformed, "", false},
      {"repeat code 16 first", [] {
         DynamicHeader header = kCrossingRepeat;
         header.items.insert(header.items.begin(), {16, 0});
         BitWriter out;
         header.Write(out, true);
         return out.Code(0, 2).Code(2, 2).bytes;
       }(),
       8, S::Malformed, "", false},
      {"over-subscribed code-length code", [] {
         DynamicHeader header = kCrossingRepeat;
         header.codeLengthLengths = Lengths({{2, 1}, {16, 1}, {18, 1}}, 19);
         BitWriter out;
         header.Write(out, true);
         return out.bytes;
       }(),
       8, S::Malformed, "", false},
      {"over-subscribed literal/length code", [] {
         DynamicHeader header = kCrossingRepeat;
         header.codeLengthLengths = Lengths({{1, 2}, {2, 2}, {16, 2}, {18, 2}}, 19);
         header.items[1] = {1, 0};  // 'a' one bit long beside three codes of two bits
         BitWriter out;
         header.Write(out, true);
         return out.Code(0, 1).Code(2, 2).bytes;
       }(),
       8, S::Malformed, "", false},
  };
}

TEST(InflateStreams, HandBuiltCases) {
  for (const StreamCase& c : HandBuiltCases()) {
    SCOPED_TRACE(c.name);
    Decoded decoded = Decode(c.stream, c.size);
    EXPECT_EQ(decoded.result.status, c.status);
    EXPECT_EQ(decoded.result.written, static_cast<int32_t>(c.output.size()));
    EXPECT_EQ(decoded.result.dropped, c.dropped);
    Bytes expected = ToBytes(c.output);
    expected.resize(c.size);
    EXPECT_TRUE(decoded.output == expected);
  }
}

TEST(InflateToSink, HandBuiltCases) {
  for (const StreamCase& c : HandBuiltCases()) {
    SCOPED_TRACE(c.name);
    ExpectSameThroughEveryWindow(c.stream, c.size);
  }
}

// Every cut of a stream of stored, fixed and dynamic blocks ends in Malformed, with no read
// past the cut.
TEST(InflateStreams, EveryTruncationIsMalformed) {
  Bytes text = MakeText(3000, 5);
  Bytes dynamic = LibdeflateDeflate(text, 9);
  // A final dynamic block, begun on a byte boundary after an empty stored block.
  Bytes stream = BitWriter().Stored(false, "stored").BlockHeader(false, 1).FixedText("fixed").EndOfBlock().Stored(false, "").bytes;
  stream.insert(stream.end(), dynamic.begin(), dynamic.end());
  Bytes expected = ToBytes("storedfixed");
  expected.insert(expected.end(), text.begin(), text.end());

  Decoded whole = Decode(stream, static_cast<int32_t>(expected.size()));
  ASSERT_EQ(whole.result.status, InflateStatus::Complete);
  ASSERT_TRUE(whole.output == expected);
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    Decoded decoded = Decode(Bytes(stream.begin(), stream.begin() + cut), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(decoded.result.status, InflateStatus::Malformed);
  }
}

// Cut after the window has wrapped: the streaming form stops where the buffer form stops.
TEST(InflateToSink, EveryTruncationStopsWhereInflateStops) {
  Bytes data = MakeBinary(150000, 11);
  Bytes stream = LibdeflateDeflate(data, 6);
  Streamed whole = DecodeToSink(stream, static_cast<int32_t>(data.size()), 65536);
  ASSERT_EQ(whole.result.status, InflateStatus::Complete);
  ASSERT_TRUE(whole.output == data);
  for (size_t cut = 0; cut < stream.size(); cut += 1 + cut % 97) {
    SCOPED_TRACE(cut);
    Bytes part(stream.begin(), stream.begin() + cut);
    Decoded decoded = Decode(part, static_cast<int32_t>(data.size()));
    Streamed streamed = DecodeToSink(part, static_cast<int32_t>(data.size()), 65536);
    EXPECT_EQ(streamed.result.status, InflateStatus::Malformed);
    EXPECT_EQ(streamed.result.written, decoded.result.written);
    EXPECT_TRUE(streamed.output == Bytes(decoded.output.begin(), decoded.output.begin() + decoded.result.written));
  }
}

// A refusal ends the decode at once, whether it comes when the window is full or at the end.
TEST(InflateToSink, TheSinkStopsTheDecode) {
  Bytes data = MakeText(300000, 12);
  Bytes stream = ZlibDeflate(data, 6, Z_DEFAULT_STRATEGY);
  int32_t size = static_cast<int32_t>(data.size());
  Streamed all = DecodeToSink(stream, size, 65536);
  ASSERT_EQ(all.result.status, InflateStatus::Complete);
  ASSERT_GT(all.runs, 3);
  for (int refuseAt = 1; refuseAt <= all.runs; ++refuseAt) {
    SCOPED_TRACE(refuseAt);
    Streamed stopped = DecodeToSink(stream, size, 65536, refuseAt);
    EXPECT_EQ(stopped.result.status, InflateStatus::Stopped);
    EXPECT_EQ(stopped.runs, refuseAt);
    EXPECT_TRUE(stopped.output == Bytes(data.begin(), data.begin() + stopped.output.size()));
  }
  // A malformed stream whose last run is refused.
  Bytes cut(stream.begin(), stream.end() - 1);
  Streamed malformed = DecodeToSink(cut, size, 65536);
  ASSERT_EQ(malformed.result.status, InflateStatus::Malformed);
  EXPECT_EQ(DecodeToSink(cut, size, 65536, malformed.runs).result.status, InflateStatus::Stopped);
}

// The window holds the history and room for a copy or it is refused; so is missing memory.
TEST(InflateToSink, NoMemoryWritesNothing) {
  Bytes stream = BitWriter().BlockHeader(true, 1).FixedText("hello").EndOfBlock().bytes;
  Streamed small = DecodeToSink(stream, 5, 65535);
  EXPECT_EQ(small.result.status, InflateStatus::NoMemory);
  EXPECT_EQ(small.runs, 0);
  for (int refused = 1; refused <= 4; ++refused) {
    SCOPED_TRACE(refused);
    Streamed streamed;
    InflateSink sink = {CollectRun, &streamed};
    std::vector<uint8_t> window(65536);
    CountingMemory::Reset(refused);
    InflateResult result =
        InflateToSink(sink, window.data(), 65536, stream.data(), stream.data() + stream.size(), 5, kMemory);
    EXPECT_EQ(result.status, InflateStatus::NoMemory);
    EXPECT_EQ(result.written, 0);
    EXPECT_EQ(streamed.runs, 0);
    EXPECT_EQ(CountingMemory::releases, CountingMemory::allocations - 1);
  }
}

// Without its working memory the decoder writes nothing and gives back what it had.
TEST(InflateMemoryFailure, EachRefusedRequestGivesNoMemory) {
  Bytes stream = BitWriter().BlockHeader(true, 1).FixedText("hello").EndOfBlock().bytes;
  for (int refused = 1; refused <= 4; ++refused) {
    SCOPED_TRACE(refused);
    uint8_t destination[5] = {};
    CountingMemory::Reset(refused);
    InflateResult result = Inflate(destination, stream.data(), stream.data() + stream.size(), 5, kMemory);
    EXPECT_EQ(result.status, InflateStatus::NoMemory);
    EXPECT_EQ(result.written, 0);
    EXPECT_EQ(Bytes(destination, destination + 5), Bytes(5, 0));
    EXPECT_EQ(CountingMemory::releases, CountingMemory::allocations - 1);
  }
}

// ---- Against the reference decoder ----

// The fast decoder and the reference one agree, into a buffer and through the least window.
void ExpectAgreement(const Bytes& stream, int32_t size) {
  Bytes source = stream;
  source.push_back(0);  // a valid pointer for an empty stream; never read
  const uint8_t* begin = source.data();
  const uint8_t* end = begin + stream.size();
  Bytes fast(size), reference(size);
  CountingMemory::Reset();
  InflateResult a = Inflate(fast.data(), begin, end, size, kMemory);
  InflateResult b = ReferenceInflate(reference.data(), begin, end, size, kMemory);
  ASSERT_EQ(a.status, b.status);
  ASSERT_EQ(a.written, b.written);
  ASSERT_EQ(a.dropped, b.dropped);
  ASSERT_TRUE(fast == reference);  // past written, both still zero

  Streamed streams[2];
  Bytes window(65536);
  for (int i = 0; i < 2; ++i) {
    InflateSink sink = {CollectRun, &streams[i]};
    streams[i].result = (i == 0 ? InflateToSink : ReferenceInflateToSink)(sink, window.data(), 65536, begin, end,
                                                                         size, kMemory);
  }
  ASSERT_EQ(streams[0].result.status, streams[1].result.status);
  ASSERT_EQ(streams[0].result.written, streams[1].result.written);
  ASSERT_EQ(streams[0].result.dropped, streams[1].result.dropped);
  ASSERT_TRUE(streams[0].output == streams[1].output);
  ASSERT_EQ(streams[0].runLengths, streams[1].runLengths);
}

// Every cut, and single flipped bits all along, of streams with every kind of block.
TEST(InflateAgainstReference, DamagedStreams) {
  Bytes text = MakeText(100000, 21), binary = MakeBinary(80000, 22);
  std::vector<Bytes> streams = {
      LibdeflateDeflate(text, 12), ZlibDeflate(binary, 9, Z_DEFAULT_STRATEGY), ZlibDeflate(text, 9, Z_FIXED),
      ZlibDeflate(Bytes(text.begin(), text.begin() + 2000), 0, Z_DEFAULT_STRATEGY),
      BitWriter().Stored(false, "stored").BlockHeader(false, 1).FixedText("fixed").FixedCopy(200, 5).EndOfBlock()
          .Stored(true, "end").bytes};
  for (size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes& stream = streams[i];
    for (int32_t size : {int32_t(text.size() + 10), 70000, 100}) {
      SCOPED_TRACE(size);
      ExpectAgreement(stream, size);
      for (size_t cut = 0; cut < stream.size(); cut += 1 + cut / 8) {
        SCOPED_TRACE(cut);
        ExpectAgreement(Bytes(stream.begin(), stream.begin() + cut), size);
      }
      for (size_t bit = 0; bit < 8 * stream.size(); bit += 1 + bit / 4) {
        SCOPED_TRACE(bit);
        Bytes flipped = stream;
        flipped[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        ExpectAgreement(flipped, size);
      }
    }
  }
}

// Every length, and every distance at both ends of its code's range, each as one copy in the
// fixed code after 32 KiB of history: the bytes the copies must make, and the reference's result.
TEST(InflateStreams, EveryLengthAndDistanceCode) {
  std::string history(32768, 0);
  for (size_t i = 0; i < history.size(); ++i) history[i] = static_cast<char>(i * 7 + i / 251);
  BitWriter out;
  out.Stored(false, history).BlockHeader(true, 1);
  Bytes expected(history.begin(), history.end());
  auto copy = [&](int length, int distance) {
    out.FixedCopy(length, distance);
    for (int i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
  };
  for (int distance : {1,    2,    3,    4,    5,    6,    7,    8,     9,     12,    13,    16,    17,   24,
                       25,   32,   33,   48,   49,   64,   65,   96,    97,    128,   129,   192,   193,  256,
                       257,  384,  385,  512,  513,  768,  769,  1024,  1025,  1536,  1537,  2048,  2049, 3072,
                       3073, 4096, 4097, 6144, 6145, 8192, 8193, 12288, 12289, 16384, 16385, 24576, 24577, 32768})
    copy(3, distance);  // first, while all that they reach is the history
  for (int length = 3; length <= 258; ++length) copy(length, 1 + length % 50);
  out.EndOfBlock();
  int32_t size = static_cast<int32_t>(expected.size());
  Decoded decoded = Decode(out.bytes, size);
  EXPECT_EQ(decoded.result.status, InflateStatus::Complete);
  EXPECT_EQ(decoded.result.written, size);
  EXPECT_TRUE(decoded.output == expected);
  ExpectAgreement(out.bytes, size);
}

// Random lengths for count symbols, made to fit the code space but one time in ten.
std::vector<int> RandomLengths(int count) {
  int longest = 1 + std::rand() % 15, zeros = std::rand() % 100;
  std::vector<int> lengths(count);
  for (int& length : lengths) length = std::rand() % 100 < zeros ? 0 : 1 + std::rand() % longest;
  auto space = [&] {
    int32_t used = 0;
    for (int length : lengths) used += length ? 1 << (15 - length) : 0;
    return used;
  };
  if (std::rand() % 10 == 0) return lengths;
  while (space() > 1 << 15) {
    int& length = lengths[std::rand() % count];
    length = length == 15 ? 0 : length ? length + 1 : 0;
  }
  return lengths;
}

// Dynamic blocks with random codes (complete, incomplete, long, sparse, now and then
// over-subscribed), each followed by random bits as its symbols.
TEST(InflateAgainstReference, RandomCodes) {
  std::srand(23);
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(trial);
    DynamicHeader header = {257 + std::rand() % 32, 1 + std::rand() % 32, std::vector<int>(19, 5), {}};
    for (int count : {header.literalCount, header.distanceCount})
      for (int length : RandomLengths(count)) header.items.push_back({length, 0});
    BitWriter out;
    header.Write(out, std::rand() % 2);
    for (int i = 0, n = std::rand() % 400; i < n; ++i) out.Bits(std::rand(), 8);
    ExpectAgreement(out.bytes, std::rand() % 3 == 0 ? 50 : 5000);
  }
}

// The codes that need the most sub-table entries that a search found: long codes sharing as
// few first bits as can be. The tables are heap blocks of their exact size, so AddressSanitizer
// sees an entry written past them.
TEST(InflateAgainstReference, TheWidestSubTables) {
  auto counts = [](std::initializer_list<std::pair<int, int>> lengthCounts, int total) {
    std::vector<int> lengths;
    for (auto [length, count] : lengthCounts) lengths.insert(lengths.end(), count, length);
    lengths.resize(total, 0);
    return lengths;
  };
  std::vector<int> literals = counts({{13, 2}, {14, 3}, {15, 275}}, 288);
  std::vector<int> distances = counts({{9, 3}, {11, 11}, {12, 1}, {13, 1}, {14, 1}, {15, 3}}, 32);
  std::srand(24);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    DynamicHeader header = {288, 32, std::vector<int>(19, 5), {}};
    for (int length : literals) header.items.push_back({length, 0});
    for (int length : distances) header.items.push_back({length, 0});
    BitWriter out;
    header.Write(out, true);
    for (int i = 0; i < 300; ++i) out.Bits(std::rand(), 8);
    ExpectAgreement(out.bytes, 5000);
  }
}

}  // namespace

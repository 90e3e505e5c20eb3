// libFuzzer target over the LZMA decoder, against liblzma. The input: three bytes of output
// size (the low 17 bits are used), a byte of mode, then the rest.
//  - Mode below 0x80: the rest is a stream with its header. The decode into a buffer must give
//    liblzma's result wherever liblzma decodes the stream to size bytes, and be Malformed
//    wherever it does not; the decode through a window (the mode's low two bits choose its
//    size, the next five the sink's run to refuse, 0 for none) must hand on a prefix of that
//    output, a window at a time, and agree with it where the window holds the whole file.
//    A stream that begins with the chain mark is held to liblzma's reading of a chain.
//  - Mode 0x80 and up: the rest is plain data, which liblzma compresses with the properties,
//    dictionary and end marker the mode's low bits choose; both decodes must give it back.
//    With bit 0x20, as a chain of segments (lp = pb = 0) of a size the size bytes choose.
// Stream and buffers live in heap blocks of exactly their size, so that AddressSanitizer sees
// any access past an end.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "payload/lzma.h"
#include "tests/native/payload/lzma_reference.h"

namespace {

void* Allocate(int32_t size) { return malloc(static_cast<size_t>(size)); }
void Release(void* block) { free(block); }
const InflateMemory kMemory = {Allocate, Release};

void Check(bool condition) {
  if (!condition) abort();
}

struct Buffered {
  InflateResult result;
  uint8_t* output;
};

Buffered DecodeInto(const uint8_t* stream, size_t length, int32_t size) {
  auto* output = static_cast<uint8_t*>(calloc(size ? size : 1, 1));
  InflateResult result = LzmaDecode(output, stream, stream + length, size, kMemory);
  Check(result.status == InflateStatus::Complete || result.status == InflateStatus::Malformed);
  Check(result.written >= 0 && result.written <= size && !result.dropped);
  for (int32_t i = result.written; i < size; ++i) Check(output[i] == 0);
  return {result, output};
}

struct Streamed {
  InflateResult result;
  std::vector<uint8_t> output;
  std::vector<int32_t> runs;
  int refuseAt;
};

bool Collect(void* context, const uint8_t* data, int32_t length) {
  auto& streamed = *static_cast<Streamed*>(context);
  Check(length > 0 && (streamed.refuseAt == 0 || static_cast<int>(streamed.runs.size()) < streamed.refuseAt));
  streamed.output.insert(streamed.output.end(), data, data + length);
  streamed.runs.push_back(length);
  return static_cast<int>(streamed.runs.size()) != streamed.refuseAt;
}

Streamed DecodeThrough(int32_t windowSize, int refuseAt, const uint8_t* stream, size_t length, int32_t size) {
  Streamed streamed = {{}, {}, {}, refuseAt};
  auto* window = static_cast<uint8_t*>(malloc(windowSize > 0 ? windowSize : 1));
  InflateSink sink = {Collect, &streamed};
  streamed.result = LzmaToSink(sink, window, windowSize, stream, stream + length, size, kMemory);
  free(window);
  Check(streamed.result.written == static_cast<int32_t>(streamed.output.size()));
  for (size_t i = 0; i < streamed.runs.size(); ++i)
    Check(streamed.runs[i] <= windowSize && (i + 1 == streamed.runs.size() || streamed.runs[i] == windowSize));
  return streamed;
}

void CheckStream(const uint8_t* stream, size_t length, int32_t size, int mode) {
  Buffered buffered = DecodeInto(stream, length, size);
  std::vector<uint8_t> expected;
  bool reference = length > 0 && stream[0] == kLzmaChainMark
                       ? LiblzmaDecodesChain(stream, length, static_cast<size_t>(size), expected)
                       : LiblzmaDecodes(stream, length, static_cast<size_t>(size), expected);
  Check(reference == (buffered.result.status == InflateStatus::Complete));
  if (reference) Check(size == 0 || memcmp(buffered.output, expected.data(), size) == 0);

  int32_t needed = LzmaWindowSize(stream, stream + length, size);
  if (needed > 0) {
    const int32_t windows[4] = {needed, needed + 3, size > needed ? size : needed, needed > 1 ? needed - 1 : 1};
    int32_t windowSize = windows[mode & 3];
    int refuseAt = (mode >> 2) & 31;
    Streamed streamed = DecodeThrough(windowSize, refuseAt, stream, length, size);
    if (windowSize < needed) {
      Check(streamed.result.status == InflateStatus::NoMemory && streamed.result.written == 0);
    } else {
      Check(streamed.result.written <= buffered.result.written);
      Check(streamed.output.empty() || memcmp(streamed.output.data(), buffered.output, streamed.output.size()) == 0);
      if (streamed.result.status == InflateStatus::Complete) Check(buffered.result.status == InflateStatus::Complete);
      if (streamed.result.status != InflateStatus::Stopped && windowSize >= size)
        Check(streamed.result.status == buffered.result.status && streamed.result.written == buffered.result.written);
    }
  } else {
    Check(buffered.result.status == InflateStatus::Malformed && buffered.result.written == 0);
  }
  free(buffered.output);
}

void CheckRoundTrip(const uint8_t* data, size_t length, int mode, bool endMarker, size_t segment) {
  static const int kProperties[8][3] = {{3, 0, 2}, {0, 0, 0}, {4, 0, 4}, {0, 4, 0}, {1, 3, 1}, {2, 2, 3}, {0, 2, 2}, {3, 1, 0}};
  LzmaSettings settings;
  const int* properties = kProperties[mode & 7];
  settings.lc = properties[0], settings.lp = properties[1], settings.pb = properties[2];
  settings.dictionarySize = (mode & 8) ? 4096 : 1 << 20;
  settings.preset = (mode & 0x10) ? 1 : 6;
  settings.endMarker = endMarker;
  if (mode & 0x20) settings.lp = settings.pb = 0;
  std::vector<uint8_t> plain(data, data + length);
  std::vector<uint8_t> packed = (mode & 0x20) && length > 0 ? LzmaCompressChain(plain, segment, settings) : LzmaCompress(plain, settings);
  auto* stream = static_cast<uint8_t*>(malloc(packed.size()));
  memcpy(stream, packed.data(), packed.size());
  int32_t size = static_cast<int32_t>(length);
  Buffered buffered = DecodeInto(stream, packed.size(), size);
  Check(buffered.result.status == InflateStatus::Complete && buffered.result.written == size);
  Check(size == 0 || memcmp(buffered.output, data, length) == 0);
  Streamed streamed = DecodeThrough(LzmaWindowSize(stream, stream + packed.size(), size), 0, stream, packed.size(), size);
  Check(streamed.result.status == InflateStatus::Complete && streamed.output == std::vector<uint8_t>(data, data + length));
  free(buffered.output);
  free(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length) {
  if (length < 4) return 0;
  int32_t size = (data[0] | data[1] << 8 | data[2] << 16) & 0x1ffff;
  int mode = data[3];
  size_t restLength = length - 4;
  auto* rest = static_cast<uint8_t*>(malloc(restLength ? restLength : 1));
  memcpy(rest, data + 4, restLength);
  if (mode & 0x80)
    CheckRoundTrip(rest, restLength, mode, size & 1, 512 + ((size >> 1) & 0x7FF));
  else
    CheckStream(rest, restLength, size, mode);
  free(rest);
  return 0;
}

// libFuzzer target over the Deflate decoder. The input: three bytes of output size (the low 17
// bits are used), a byte of streaming mode (its low two bits choose a window size, the rest the
// sink's run to refuse, 0 for none), then the stream. The fast decoder must give what the
// reference decoder gives, into a buffer and through a window (status, written, dropped, every
// byte, the runs handed to the sink); where zlib decodes the same stream into the same room, it
// must agree with zlib byte for byte. Stream and buffers live in heap blocks of exactly their
// size, so that AddressSanitizer sees any access past an end.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "payload/inflate.h"
#include "tests/native/payload/deflate_reference.h"

namespace {

void* Allocate(int32_t size) { return calloc(1, static_cast<size_t>(size)); }
void Release(void* block) { free(block); }
const InflateMemory kMemory = {Allocate, Release};

void Check(bool condition) {
  if (!condition) abort();
}

// zlib's output when it ends the stream within size bytes.
bool ZlibDecodes(const uint8_t* stream, size_t length, size_t size, std::vector<uint8_t>& out) {
  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) abort();
  out.assign(size + 1, 0);
  z.next_in = const_cast<uint8_t*>(stream);
  z.avail_in = static_cast<uInt>(length);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return status == Z_STREAM_END && out.size() <= size;
}

struct Buffered {
  InflateResult result;
  uint8_t* output;
};

Buffered DecodeInto(decltype(&Inflate) decode, const uint8_t* stream, size_t length, int32_t size) {
  auto* output = static_cast<uint8_t*>(calloc(size ? size : 1, 1));
  InflateResult result = decode(output, stream, stream + length, size, kMemory);
  Check(result.status != InflateStatus::NoMemory && result.status != InflateStatus::Stopped);
  Check(result.written >= 0 && result.written <= size);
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

Streamed DecodeThrough(decltype(&InflateToSink) decode, int32_t windowSize, int refuseAt, const uint8_t* stream,
                       size_t length, int32_t size) {
  Streamed streamed = {{}, {}, {}, refuseAt};
  auto* window = static_cast<uint8_t*>(malloc(windowSize));
  InflateSink sink = {Collect, &streamed};
  streamed.result = decode(sink, window, windowSize, stream, stream + length, size, kMemory);
  free(window);
  Check(streamed.result.written == static_cast<int32_t>(streamed.output.size()));
  return streamed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length) {
  if (length < 4) return 0;
  static const int32_t kWindowSizes[4] = {65536, 65537, 65536 + 4093, 98304};
  int32_t size = (data[0] | data[1] << 8 | data[2] << 16) & 0x1ffff;
  int32_t windowSize = kWindowSizes[data[3] & 3];
  int refuseAt = data[3] >> 2;
  size_t streamLength = length - 4;
  auto* stream = static_cast<uint8_t*>(malloc(streamLength ? streamLength : 1));
  memcpy(stream, data + 4, streamLength);

  Buffered fast = DecodeInto(Inflate, stream, streamLength, size);
  Buffered reference = DecodeInto(ReferenceInflate, stream, streamLength, size);
  Check(fast.result.status == reference.result.status && fast.result.written == reference.result.written &&
        fast.result.dropped == reference.result.dropped);
  Check(memcmp(fast.output, reference.output, size) == 0);  // past written, both still zero

  Streamed fastStreamed = DecodeThrough(InflateToSink, windowSize, refuseAt, stream, streamLength, size);
  Streamed referenceStreamed = DecodeThrough(ReferenceInflateToSink, windowSize, refuseAt, stream, streamLength, size);
  Check(fastStreamed.result.status == referenceStreamed.result.status &&
        fastStreamed.result.written == referenceStreamed.result.written &&
        fastStreamed.result.dropped == referenceStreamed.result.dropped);
  Check(fastStreamed.output == referenceStreamed.output && fastStreamed.runs == referenceStreamed.runs);
  if (fastStreamed.result.status != InflateStatus::Stopped) {
    Check(fastStreamed.result.status == fast.result.status && fastStreamed.result.written == fast.result.written &&
          fastStreamed.result.dropped == fast.result.dropped);
    Check(fast.result.written == 0 || memcmp(fastStreamed.output.data(), fast.output, fast.result.written) == 0);
  }

  std::vector<uint8_t> expected;
  if (ZlibDecodes(stream, streamLength, static_cast<size_t>(size), expected)) {
    Check(fast.result.status == InflateStatus::Complete && !fast.result.dropped);
    Check(static_cast<size_t>(fast.result.written) == expected.size());
    Check(memcmp(fast.output, expected.data(), expected.size()) == 0);
  }
  free(fast.output);
  free(reference.output);
  free(stream);
  return 0;
}

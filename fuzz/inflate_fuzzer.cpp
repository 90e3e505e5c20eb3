// libFuzzer target over the Deflate decoder. The input's first two bytes are the output size,
// the rest is the stream; both live in heap blocks of exactly their size, so that
// AddressSanitizer sees any access past an end. Where zlib decodes the same stream into the
// same room, the decoder must agree with it byte for byte.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "payload/inflate.h"

namespace {

void* Allocate(int32_t size) { return calloc(1, static_cast<size_t>(size)); }
void Release(void* block) { free(block); }
const InflateMemory kMemory = {Allocate, Release};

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length) {
  if (length < 2) return 0;
  int32_t size = data[0] | data[1] << 8;
  size_t streamLength = length - 2;
  uint8_t* stream = static_cast<uint8_t*>(malloc(streamLength ? streamLength : 1));
  memcpy(stream, data + 2, streamLength);
  uint8_t* destination = static_cast<uint8_t*>(calloc(size ? size : 1, 1));

  InflateResult result = Inflate(destination, stream, stream + streamLength, size, kMemory);
  if (result.written < 0 || result.written > size) abort();
  if (result.status == InflateStatus::NoMemory) abort();

  std::vector<uint8_t> expected;
  if (ZlibDecodes(stream, streamLength, static_cast<size_t>(size), expected)) {
    if (result.status != InflateStatus::Complete || result.dropped) abort();
    if (static_cast<size_t>(result.written) != expected.size()) abort();
    if (memcmp(destination, expected.data(), expected.size()) != 0) abort();
  }
  free(destination);
  free(stream);
  return 0;
}

#include "tools/deflate_pieces.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

#include "tools/pack_error.h"

namespace {
// Where a stream's last block begins and where its end-of-block code ends, in bits from
// the stream's first byte (bit 0 is the first byte's lowest bit).
struct LastBlock {
  uint64_t start;
  uint64_t end;
};

// Decodes the stream block by block, comparing what it yields with the bytes it was made
// from, and finds its last block.
LastBlock FindLastBlock(const uint8_t* stream, size_t streamLength, const uint8_t* data, size_t length) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw PackError("out of memory for the decoder");
  z.next_in = const_cast<uint8_t*>(stream);
  z.avail_in = static_cast<uInt>(streamLength);
  uint8_t window[1 << 16];
  size_t decoded = 0;
  uint64_t blockStart = 0;
  bool found = false;
  LastBlock last{};
  for (;;) {
    z.next_out = window;
    z.avail_out = sizeof window;
    int status = inflate(&z, Z_BLOCK);
    size_t produced = sizeof window - z.avail_out;
    if ((status != Z_OK && status != Z_BUF_ERROR) || produced > length - decoded ||
        std::memcmp(window, data + decoded, produced) != 0)
      break;
    decoded += produced;
    // At a block boundary the low bits of data_type count the bits of the last byte read that
    // belong to the next block; 64 says that the block just ended was the final one.
    const bool boundary = z.data_type & 128;
    const uint64_t position = uint64_t{z.total_in} * 8 - (z.data_type & 63);
    if (boundary && (z.data_type & 64)) {
      found = decoded == length;
      last = {blockStart, position};
      break;
    }
    if (boundary) blockStart = position;
    if (status == Z_BUF_ERROR && produced == 0) break;  // no progress: the stream is cut
  }
  inflateEnd(&z);
  if (!found) throw PackError("the compressed piece does not decode to its bytes");
  return last;
}
}  // namespace

std::vector<uint8_t> DeflateWhole(libdeflate_compressor* compressor, const uint8_t* data, size_t length) {
  std::vector<uint8_t> packed(length);
  size_t n = libdeflate_deflate_compress(compressor, data, length, packed.data(), length - 1);
  packed.resize(n);  // 0: it did not fit in fewer bytes than the input
  return packed;
}

std::vector<uint8_t> DeflatePiece(libdeflate_compressor* compressor, const uint8_t* data, size_t length, bool last) {
  std::vector<uint8_t> packed(libdeflate_deflate_compress_bound(compressor, length));
  size_t n = libdeflate_deflate_compress(compressor, data, length, packed.data(), packed.size());
  if (!n) throw PackError("the compressor failed");
  LastBlock block = FindLastBlock(packed.data(), n, data, length);
  if (last) {
    packed.resize(n);
    return packed;
  }
  packed.resize((block.end + 7) / 8);
  packed[block.start / 8] &= static_cast<uint8_t>(~(1u << (block.start % 8)));  // not the final block any more
  const unsigned spare = static_cast<unsigned>(packed.size() * 8 - block.end);
  if (spare) packed.back() &= static_cast<uint8_t>(0xFF >> spare);  // padding bits are zero
  // An empty stored block: three header bits (not final, type 0), padding to the byte
  // boundary, then LEN 0 and NLEN 0xFFFF.
  if (spare < 3) packed.push_back(0);
  for (uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) packed.push_back(b);
  return packed;
}

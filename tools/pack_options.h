// What a pack is made of and how: the sources, read piece by piece, and the options that the
// payload's writer and the LZMA candidates' encoders share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/lzma_encoder.h"

// One entry's bytes, read piece by piece while the payload is built.
struct PayloadSource {
  std::string name;  // as given; stored in lower case
  uint64_t size;
  // Reads length bytes from offset into out; throws PackError.
  std::function<void(uint64_t offset, uint8_t* out, size_t length)> read;
};

// The largest payload the setup can hash in one piece (its length is a signed 32-bit value),
// counted from the first byte after the digest.
constexpr uint64_t kMaxTotalSize = 0x7FFFFFFF;

// Files larger than this are compressed in pieces of this size.
constexpr size_t kPieceSize = 4 << 20;

enum class PackMethod {
  Deflate,   // Deflate or stored only: the layout of every setup before other methods
  Smallest,  // per entry the smallest of stored, Deflate, LZMA and LZMA with the x86 filter
};

// What the LZMA encoders running at once may take together; a file whose encoder needs more
// than this is still encoded, alone.
constexpr uint64_t kLzmaMemoryLimit = uint64_t{1792} << 20;

struct PackOptions {
  unsigned jobs = 0;  // compressing threads; 0: one per core
  size_t pieceSize = kPieceSize;
  PackMethod method = PackMethod::Deflate;
  LzmaSettings lzma;
  uint64_t lzmaMemoryLimit = kLzmaMemoryLimit;
  // Called after each piece is written and while one is awaited: the entry being written,
  // and how many of all the entries' bytes are done (LZMA first, then the rest).
  std::function<void(const std::string& name, uint64_t done, uint64_t total)> progress;
};

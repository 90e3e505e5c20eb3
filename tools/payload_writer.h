// Builds the payload that a setup carries: header, directory and the entries' data, each one
// raw Deflate stream or, when that would not be smaller, stored as is; or, when the method
// allows, whichever of Deflate, LZMA and LZMA after the x86 filter is smallest. Deflate runs
// on all cores, small files one each and large ones in pieces joined into one stream; LZMA
// makes one stream of each file, or a chain of segments of a large one, side by side as far as
// the memory limit allows.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/lzma_encoder.h"

class PackOutput;

struct PayloadFile {
  std::string name;  // as given; stored in lower case
  std::vector<uint8_t> bytes;
};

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

// The payload name of a file given as PATH or PATH=NAME: NAME, or else the last part of PATH.
std::string PayloadName(const std::string& argument, std::string* path);

// A source that reads the file at path; throws PackError when it cannot be read or is larger
// than a payload may be.
PayloadSource FileSource(const std::string& name, const std::string& path);
PayloadSource MemorySource(const std::string& name, std::vector<uint8_t> bytes);

// Writes the whole payload for the sources, in this order, at offset at of out and returns its
// length (20 + totalSize). Throws PackError on a name that does not fit its field, a duplicate
// name, an empty file or a payload beyond the format's limits, before anything is written.
uint64_t WritePayload(const std::vector<PayloadSource>& sources, PackOutput& out, uint64_t at,
                      const PackOptions& options = {});

// The payload in memory.
std::vector<uint8_t> BuildPayload(const std::vector<PayloadFile>& files, const PackOptions& options = {});

// Each entry's smallest LZMA form, with and without the x86 filter, made on several threads
// within a memory limit and kept in temporary files until the payload is written. A large
// file is encoded as a chain of segments side by side (payload/lzma.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "tools/pack_options.h"

using TemporaryFileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

struct LzmaCandidate {
  std::vector<uint8_t> header;          // a plain stream's or a chain's, with its segment table
  std::vector<TemporaryFileHandle> parts;  // the segments' data, in order, each from its first byte
  std::vector<uint64_t> partSizes;
  uint64_t size = 0;  // header and parts; 0: none
  bool x86 = false;
};

// How many segments a file of size bytes is encoded in: one unless it is large enough to be
// split into segments of at least kLeastSegment bytes (or settings.segmentSize says), as many
// as can run at once within the default memory limit (kLzmaMemoryLimit), shared by the
// variants (with the x86 filter and without) that are encoded side by side. The cores do not
// count, so that the setup is the same wherever it is packed.
uint64_t LzmaSegmentCount(uint64_t size, unsigned variants, const PackOptions& options);

// One candidate per source, in order. PE images are encoded both ways and keep the smaller.
// Threads take the largest segments first, each as many at once as their encoders' memory
// (LzmaEncoderMemory) allows within options.lzmaMemoryLimit. progress is called now and then
// with the bytes encoded so far out of all to be encoded. Throws PackError.
std::vector<LzmaCandidate> EncodeLzmaCandidates(const std::vector<PayloadSource>& sources, const PackOptions& options);

class PackOutput;

// Copies a candidate's header and data to out at offset.
void CopyCandidate(const LzmaCandidate& candidate, PackOutput& out, uint64_t at);

// An entry's LZMA data as the setup decodes it (payload/lzma.h): the properties byte, the
// 32-bit dictionary size, then raw LZMA without an end marker (the entry's size says where it
// ends); or, for a large file, a chain of segments, each encoded on a thread of its own with
// the bytes before it as its preset dictionary. Optionally of the bytes run through the x86
// branch filter (tools/x86_filter.h). Encoded by liblzma.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

struct LzmaSettings {
  uint32_t dictionaryLimit = 32 << 20;  // the dictionary is the file's size when that is smaller
  // PE code: its decisions do not follow the byte position (pb 0), and two bits of the byte
  // before predict a literal best (on 200 MB of DLLs: lc 2 0.15 % smaller than 3, 0.1 % than 1).
  uint32_t lc = 2, lp = 0, pb = 0;
  // The most, 273: the setup's size comes first. 64 would pack 200 MB of DLLs in 0.82 x the
  // time for 0.2 % more bytes (128 is no quicker than 273; hc4 is both slower and larger than bt4).
  uint32_t niceLength = 273;
  uint32_t depth = 0;  // the match finder's default
  // The most a segment of a chain holds; 0: as the cores and the memory allow (each segment
  // at least kLeastSegment bytes). Chains need lp = pb = 0; with other properties a file is
  // one stream.
  uint64_t segmentSize = 0;
};

constexpr uint64_t kLeastSegment = 32 << 20;

// The dictionary size for a file of size bytes: the limit, or the file's size (at least 4 KiB,
// the encoder's least) when that is smaller, so that the setup's window is no larger than the file.
uint32_t LzmaDictionarySize(uint64_t size, const LzmaSettings& settings = {});

// The encoder's memory for a file of size bytes, as liblzma counts it, with the preset
// dictionary's copy when the encoder is one of a chain's.
uint64_t LzmaEncoderMemory(uint64_t size, bool chained, const LzmaSettings& settings = {});

// Whether a file of size bytes may be a chain under these settings.
bool LzmaChainAllowed(const LzmaSettings& settings);

// The header of a plain stream for a file of size bytes.
std::vector<uint8_t> LzmaHeader(uint64_t size, const LzmaSettings& settings = {});

// The header of a chain for a file of size bytes: the segments' decoded and coded sizes.
std::vector<uint8_t> LzmaChainHeader(uint64_t size, const std::vector<uint64_t>& decoded, const std::vector<uint64_t>& coded,
                                     const LzmaSettings& settings = {});

// Encodes one segment of a file of fileSize bytes, offset and length within it, into out (from
// its current position on), without a header; returns the bytes written. next delivers the
// file's bytes (filtered or not) in order from offset - min(offset, dictionary size) on: first
// the preset dictionary, then the segment. A segment from offset 0 to the file's end is the
// plain stream's data. Throws PackError.
uint64_t LzmaEncodeSegment(const std::function<void(uint8_t* out, size_t length)>& next, uint64_t fileSize,
                           uint64_t offset, uint64_t length, std::FILE* out, const LzmaSettings& settings = {});

// Whether the bytes begin like a PE image (MZ, and a PE signature where it points), whose
// code the x86 filter may help.
bool LooksLikePeImage(const uint8_t* data, size_t length);

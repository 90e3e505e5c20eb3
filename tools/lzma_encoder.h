// An entry's LZMA data as the setup decodes it: the properties byte, the 32-bit dictionary
// size, then raw LZMA without an end marker (the entry's size says where it ends), optionally
// of the bytes run through the x86 branch filter. Encoded by liblzma.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>

struct LzmaSettings {
  uint32_t dictionaryLimit = 32 << 20;  // the dictionary is the file's size when that is smaller
  // PE code: its decisions do not follow the byte position (pb 0), and two bits of the byte
  // before predict a literal best (on 200 MB of DLLs: lc 2 0.15 % smaller than 3, 0.1 % than 1).
  uint32_t lc = 2, lp = 0, pb = 0;
  // The most, 273: the setup's size comes first. 64 would pack 200 MB of DLLs in 0.82 x the
  // time for 0.2 % more bytes (128 is no quicker than 273; hc4 is both slower and larger than bt4).
  uint32_t niceLength = 273;
  uint32_t depth = 0;  // the match finder's default
};

// The dictionary size for a file of size bytes: the limit, or the file's size (at least 4 KiB,
// the encoder's least) when that is smaller, so that the setup's window is no larger than the file.
uint32_t LzmaDictionarySize(uint64_t size, const LzmaSettings& settings = {});

// The encoder's memory for a file of size bytes, as liblzma counts it.
uint64_t LzmaEncoderMemory(uint64_t size, bool x86, const LzmaSettings& settings = {});

// Encodes the size bytes that read delivers (offset, out, length), in order, into out (from
// its current position on); returns the bytes written. Throws PackError.
uint64_t LzmaEncode(const std::function<void(uint64_t offset, uint8_t* out, size_t length)>& read, uint64_t size,
                    bool x86, std::FILE* out, const LzmaSettings& settings = {});

// Whether the bytes begin like a PE image (MZ, and a PE signature where it points), whose
// code the x86 filter may help.
bool LooksLikePeImage(const uint8_t* data, size_t length);

// liblzma as the LZMA decoder's oracle: raw LZMA streams with the payload's 5-byte header, the
// reference decode of such a stream, and liblzma's x86 branch filter.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

struct LzmaSettings {
  int lc = 3, lp = 0, pb = 2;
  uint32_t dictionarySize = 1 << 20;
  int preset = 6;          // the match finder's and mode's settings; the rest is overridden
  bool endMarker = false;  // an end-of-payload marker after the last byte
  bool x86 = false;        // the x86 branch filter before the LZMA coder
};

// The header, then liblzma's raw LZMA of data.
std::vector<uint8_t> LzmaCompress(const std::vector<uint8_t>& data, const LzmaSettings& settings = {});

// liblzma's decode of the size bytes of stream (with the header): true when it produced all
// size bytes (whatever it makes of the bytes after them: an end marker, or more data).
bool LiblzmaDecodes(const uint8_t* stream, size_t length, size_t size, std::vector<uint8_t>& output);

// A chain of segments of segmentSize bytes (the last one the rest; payload/lzma.h), each
// liblzma's raw LZMA with the bytes before it, as far as the dictionary reaches, as its preset
// dictionary. The properties as settings say (the setup's decoder takes lp = pb = 0 only).
std::vector<uint8_t> LzmaCompressChain(const std::vector<uint8_t>& data, size_t segmentSize, const LzmaSettings& settings = {});

// liblzma's decode of a chain of size bytes: each segment as its table says, with the bytes
// decoded before it as the preset dictionary. True when every segment gave all its bytes and
// the table is sound.
bool LiblzmaDecodesChain(const uint8_t* stream, size_t length, size_t size, std::vector<uint8_t>& output);

// liblzma's x86 decode filter over the whole of data.
std::vector<uint8_t> LiblzmaX86Decode(const std::vector<uint8_t>& data);

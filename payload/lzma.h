// Raw LZMA decoder for the payload's entries, into one buffer of the file's size or through a
// window of bounded size that hands the output on as it goes, and the x86 branch converter
// that undoes the packer's filter on PE code. Portable.
//
// A stream is a 5-byte header, then the range-coded data as an encoder of raw LZMA writes it:
//   byte 0     the properties, (pb * 5 + lp) * 9 + lc, with lc + lp <= 4 and pb <= 4
//   bytes 1-4  the dictionary size, little-endian (the longest distance a match may reach)
// An end-of-stream marker may follow the file's last byte; the decoder stops at the file's
// known size and reads no further, so whatever follows it is never looked at.
//
// A large file may instead be a chain of segments, which an encoder makes side by side, each
// continuing the one dictionary (the encoder was given the bytes before the segment as its
// preset dictionary):
//   byte 0     kLzmaChainMark (no properties byte has this value)
//   byte 1     the properties, with lp = pb = 0 (the position need not be carried over)
//   bytes 2-5  the dictionary size
//   bytes 6-9  the number of segments, n >= 1
//   then n times: the segment's decoded size, then its coded size (32 bits each)
//   then the segments' range-coded data, one after the other.
// Each segment starts the range coder, the probabilities, the state and the four distances
// afresh; its matches may reach back into the segments before it, as far as the dictionary
// size, and its first literal takes the byte before it as context. The decoded sizes must add
// up to the file's size; anything else is Malformed (so is any chain for an empty file, whose
// segments hold at least one byte each).
#pragma once
#include <stdint.h>

#include "payload/inflate.h"

const int32_t kLzmaHeaderSize = 5;
const uint8_t kLzmaChainMark = 0xFF;
const int32_t kLzmaChainHeaderSize = 10;  // before the segment table
const int32_t kLzmaSegmentEntrySize = 8;

struct LzmaProperties {
  int32_t lc;  // literal context bits: high bits of the previous byte
  int32_t lp;  // literal position bits
  int32_t pb;  // position bits of the match/literal decisions
  uint32_t dictionarySize;
  uint32_t segments;  // of a chain; 0 for one plain stream
};

// Reads the header at source, a plain one or a chain's (whose segment table it leaves for the
// decode to check). False when the header does not lie whole before sourceEnd, the properties
// byte is out of range (lc + lp > 4, pb > 4), or a chain has lp or pb set, no segments or a
// table that does not fit before sourceEnd: such a stream decodes as Malformed.
bool ReadLzmaHeader(const uint8_t* source, const uint8_t* sourceEnd, LzmaProperties& properties);

// The smallest window LzmaToSink takes for the stream at source and a file of size bytes:
// min(max(dictionary size, 4 KiB), size), at least 1. 0 when the header is bad.
int32_t LzmaWindowSize(const uint8_t* source, const uint8_t* sourceEnd, int32_t size);

// The working memory of either decode: one block of the probabilities, asked for once at the
// start of a call through memory.allocate and given back at its end; it need not be
// zero-filled. At most kLzmaMaxStateBytes (the dictionary is the caller's buffer or window).
const int32_t kLzmaMaxStateBytes = 2 * (1846 + (0x300 << 4));

// Decodes the stream at source (header first) into the size bytes at destination, never
// reading at or beyond sourceEnd and never writing outside destination. Complete when all size
// bytes were decoded (written is size); Malformed when the header is bad, the data ran to
// sourceEnd, an end marker came early, or a match reached before the file's first byte (then
// written bytes were decoded so far; the rest of destination is untouched). A stream that
// decodes to fewer or more bytes than size is never Complete with a different length: decoding
// stops at size. `dropped` is always false.
InflateResult LzmaDecode(uint8_t* destination, const uint8_t* source, const uint8_t* sourceEnd, int32_t size,
                         const InflateMemory& memory);

// Decodes like LzmaDecode, but keeps only windowSize bytes of history in window, handing the
// new bytes to sink each time the window is full and once more before it returns (in every
// status, so written is exactly what the sink received, the refused run included). A window
// smaller than LzmaWindowSize gives NoMemory and nothing is decoded; a match reaching further
// back than the window holds (a stream that breaks its own dictionary size) is Malformed. A
// refusal by the sink, even of the last run, gives Stopped.
InflateResult LzmaToSink(const InflateSink& sink, uint8_t* window, int32_t windowSize, const uint8_t* source,
                         const uint8_t* sourceEnd, int32_t size, const InflateMemory& memory);

// ---- x86 branch converter ----

// Undoes the x86 branch filter (the encoder's x86 BCJ filter, start offset 0): the absolute
// targets the packer wrote into E8/E9 calls and jumps are turned back into relative ones. The
// state carries the file position and the recent opcode bytes from call to call; start each
// file with a zeroed one.
struct X86Converter {
  uint32_t position;      // file offset of the first byte of the next call's data
  uint32_t previousMask;  // which of the last bytes before data were E8/E9 candidates
};

// Converts in place the length bytes at data, which continue the file. Returns how many of
// them, from the start, are final: the rest (at most 4, the tail of a possible instruction)
// must come again at the start of the next call's data, or, at the file's end, stay as they
// are. A whole file in one buffer is one call, its last bytes left as they are.
int32_t X86Decode(X86Converter& state, uint8_t* data, int32_t length);

// The filter itself, as the packer applies it before LZMA (its choices are X86Decode's): the
// relative targets made absolute, in place, with the same state and result.
int32_t X86Encode(X86Converter& state, uint8_t* data, int32_t length);

// The decoder's fast loop, the one that decodes nearly every symbol: built for speed where the
// rest of the decoder is built for size.
#include "payload/inflater.h"

namespace inflater {
namespace {

// The most bytes of whole periods of each distance below a word that a word holds.
constexpr uint8_t PatternStride(int32_t distance) { return static_cast<uint8_t>(kWordBytes - kWordBytes % distance); }
const uint8_t kPatternStride[8] = {0,
                                   PatternStride(1),
                                   PatternStride(2),
                                   PatternStride(3),
                                   PatternStride(4),
                                   PatternStride(5),
                                   PatternStride(6),
                                   PatternStride(7)};

// A copy as CopyMatch makes it, but in whole words: it may write up to a word less one byte
// past its end, which later output overwrites. Closer than a word to its source, the copy
// repeats a pattern: its first word, copied byte by byte, is stored again every whole number
// of periods that fits a word, with no load (a load of bytes just stored is slow).
inline uint8_t* CopyMatchOverrunning(uint8_t* to, int32_t distance, int32_t length) {
  uint8_t* stop = to + length;
  if (distance < kWordBytes) {
    for (int32_t i = 0; i < kWordBytes; ++i) to[i] = to[i - distance];
    Word pattern = LoadWord(to);
    int32_t stride = kPatternStride[distance];
    for (to += stride; to < stop; to += stride) StoreWord(to, pattern);
    return stop;
  }
  for (const uint8_t* from = to - distance; to < stop; to += kWordBytes, from += kWordBytes)
    StoreWord(to, LoadWord(from));
  return stop;
}

inline void RefillFast(const uint8_t*& in, Word& bits, int32_t& have) {
  bits |= LoadWord(in) << have;
  in += (kWordBits - 1 - have) >> 3;
  have |= kWordBits - 8;
}

// Room the fast loop needs past its output: the longest copy, as many literals as one word of
// bits holds, and a copy's overrun.
const int32_t kFastOutputRoom = kMaxCopy + kWordBits + kWordBytes;
const int32_t kDistanceBits = kMaxCodeLength + 13;

}  // namespace

// While a symbol's bits are surely in the input (four refills' worth) and its output surely
// fits the window and the file, nothing needs testing but the stream's own rules. The bytes a
// copy writes past the output are zeroed again on leaving, so that a destination keeps its
// zeros past what was written.
Inflater::Fast Inflater::DecodeFast() {
  int32_t room = size - written;
  if (room > windowEnd - position) room = static_cast<int32_t>(windowEnd - position);
  if (room < kFastOutputRoom) return Fast::Left;
  uint8_t* const last = position + (room - kFastOutputRoom);  // the last place where all of it fits
  const uint8_t* in = next;
  uint8_t* out = position;
  Word bits = buffer;
  int32_t have = count;
  Fast result = Fast::Left;

  while (out <= last && end - in >= 4 * kWordBytes) {
    RefillFast(in, bits, have);
    Entry entry = Lookup(literals, kLiteralRootBits, bits);
    while ((entry.kind & kKindMask) == kLiteral) {
      bits >>= entry.bits;
      have -= entry.bits;
      *out++ = static_cast<uint8_t>(entry.value);
      if (have < kMaxCodeLength) break;
      entry = Lookup(literals, kLiteralRootBits, bits);
    }
    uint8_t kind = entry.kind & kKindMask;
    if (kind == kLiteral) continue;
    bits >>= entry.bits;
    have -= entry.bits;
    if (kind != kCopy) {
      if (kind == kSkip) continue;
      result = kind == kEndOfBlock ? Fast::EndOfBlock : Fast::Malformed;
      break;
    }
    int32_t extra = entry.kind & 0xf;
    if (have < extra) RefillFast(in, bits, have);
    int32_t length = entry.value + static_cast<int32_t>(LowBits(bits, extra));
    bits >>= extra;
    have -= extra;

    if (have < kDistanceBits) RefillFast(in, bits, have);
    entry = Lookup(distances, kDistanceRootBits, bits);
    if ((entry.kind & kKindMask) != kCopy) {
      result = Fast::Malformed;
      break;
    }
    bits >>= entry.bits;
    have -= entry.bits;
    extra = entry.kind & 0xf;
    if (have < extra) RefillFast(in, bits, have);
    int32_t distance = entry.value + static_cast<int32_t>(LowBits(bits, extra));
    bits >>= extra;
    have -= extra;
    if (distance > out - start) {
      result = Fast::Malformed;
      break;
    }
    out = CopyMatchOverrunning(out, distance, length);
  }
  for (int32_t i = 0; i < kWordBytes - 1 && out + i < windowEnd; ++i) out[i] = 0;
  written += static_cast<int32_t>(out - position);
  position = out;
  next = in;
  buffer = bits;
  count = have;
  return result;
}

}  // namespace inflater

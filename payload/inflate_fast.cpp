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

// An entry as one word, as a register holds it: value in the low half, then bits, then kind.
// Read so, an entry is one load, not one per field.
typedef uint32_t __attribute__((may_alias)) EntryWord;
static_assert(sizeof(Entry) == sizeof(EntryWord), "an entry is one word");

inline uint32_t LookupWord(const Entry* table, int32_t rootBits, Word bits) {
  const EntryWord* words = reinterpret_cast<const EntryWord*>(table);
  uint32_t entry = words[LowBits(bits, rootBits)];
  if ((entry >> 28) == kLink >> 4) entry = words[(entry & 0xffff) + LowBits(bits >> rootBits, (entry >> 24) & 0xf)];
  return entry;
}
inline int32_t KindOf(uint32_t entry) { return static_cast<int32_t>(entry >> 24) & kKindMask; }
inline int32_t LengthOf(uint32_t entry) { return static_cast<int32_t>(entry >> 16) & 0xff; }
inline int32_t ExtraOf(uint32_t entry) { return static_cast<int32_t>(entry >> 24) & 0xf; }
inline int32_t ValueOf(uint32_t entry) { return static_cast<int32_t>(entry & 0xffff); }

}  // namespace

// While a symbol's bits are surely in the input (four refills' worth) and its output surely
// fits the window and the file, nothing needs testing but the stream's own rules. The bytes a
// copy writes past the output are zeroed again on leaving, so that a destination keeps its
// zeros past what was written. The state the loop reads is copied to locals first: every byte
// it stores might otherwise change the decoder's fields, which would be read again each time.
Inflater::Fast Inflater::DecodeFast() {
  int32_t room = size - written;
  if (room > windowEnd - position) room = static_cast<int32_t>(windowEnd - position);
  if (room < kFastOutputRoom) return Fast::Left;
  uint8_t* const last = position + (room - kFastOutputRoom);  // the last place where all of it fits
  const uint8_t* const inEnd = end;
  const Entry* const literalTable = literals;
  const Entry* const distanceTable = distances;
  const uint8_t* const first = start;
  const uint8_t* in = next;
  uint8_t* out = position;
  Word bits = buffer;
  int32_t have = count;
  Fast result = Fast::Left;

  while (out <= last && inEnd - in >= 4 * kWordBytes) {
    RefillFast(in, bits, have);
    uint32_t entry = LookupWord(literalTable, kLiteralRootBits, bits);
    while (KindOf(entry) == kLiteral) {
      bits >>= LengthOf(entry);
      have -= LengthOf(entry);
      *out++ = static_cast<uint8_t>(entry);
      if (have < kMaxCodeLength) break;
      entry = LookupWord(literalTable, kLiteralRootBits, bits);
    }
    int32_t kind = KindOf(entry);
    if (kind == kLiteral) continue;
    bits >>= LengthOf(entry);
    have -= LengthOf(entry);
    if (kind != kCopy) {
      if (kind == kSkip) continue;
      result = kind == kEndOfBlock ? Fast::EndOfBlock : Fast::Malformed;
      break;
    }
    int32_t extra = ExtraOf(entry);
    if (have < extra) RefillFast(in, bits, have);
    int32_t length = ValueOf(entry) + static_cast<int32_t>(LowBits(bits, extra));
    bits >>= extra;
    have -= extra;

    if (have < kDistanceBits) RefillFast(in, bits, have);
    entry = LookupWord(distanceTable, kDistanceRootBits, bits);
    if (KindOf(entry) != kCopy) {
      result = Fast::Malformed;
      break;
    }
    bits >>= LengthOf(entry);
    have -= LengthOf(entry);
    extra = ExtraOf(entry);
    if (have < extra) RefillFast(in, bits, have);
    int32_t distance = ValueOf(entry) + static_cast<int32_t>(LowBits(bits, extra));
    bits >>= extra;
    have -= extra;
    if (distance > out - first) {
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

#include "payload/inflate.h"

#include "payload/inflater.h"

#include <string.h>

// Speed with exact results. The bits come from a word-sized buffer refilled a word at a time;
// each code is looked up in a table indexed by its first bits, with sub-tables for the longer
// codes; while input and output have room for any symbol, a loop decodes with one bounds test
// per symbol (inflate_fast.cpp). Near either end the same tables are used one careful symbol
// at a time, so that every result (where a malformed stream stops, what is dropped, when the
// sink is called) is that of a decoder reading one bit at a time.

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the bit buffer loads its words least significant byte first");

using namespace inflater;

namespace {

// Section 3.2.7: the order in which the code-length alphabet's lengths are sent, and the
// extra bits and least count of its repeats 16, 17 and 18.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
const uint8_t kRepeatBits[3] = {2, 3, 7};
const uint8_t kRepeatBase[3] = {3, 3, 11};

const int32_t kCodeLengthSymbols = 19;
const int32_t kHistorySize = 32768;    // the farthest a copy reaches back

#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__))
void CopyBytes(uint8_t* to, const uint8_t* from, uintptr_t count) {
  __asm__ volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
}
#endif

#if defined(_WIN32) && defined(__i386__)
bool wideCopies;

// Sixteen bytes a time, the stores aligned: on current processors some 6 % quicker than one
// string move for a stored block's copy. Only for blocks at least 64 bytes apart or distinct,
// since each 64 bytes are loaded before any of them is stored.
typedef uint8_t Bytes16 __attribute__((vector_size(16), aligned(1)));
typedef uint8_t AlignedBytes16 __attribute__((vector_size(16)));

__attribute__((target("sse2"))) void CopyWide(uint8_t* to, const uint8_t* from, uintptr_t count) {
  *reinterpret_cast<Bytes16*>(to) = *reinterpret_cast<const Bytes16*>(from);
  uintptr_t head = 16 - (reinterpret_cast<uintptr_t>(to) & 15);
  to += head;
  from += head;
  count -= head;
  for (; count >= 64; count -= 64, to += 64, from += 64) {
    const Bytes16* in = reinterpret_cast<const Bytes16*>(from);
    Bytes16 a = in[0], b = in[1], c = in[2], d = in[3];
    AlignedBytes16* out = reinterpret_cast<AlignedBytes16*>(to);
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
  }
  CopyBytes(to, from, count);
}
#endif

// Front to back: right for distinct blocks, and for a destination below its source however
// close. Where there is a C library (the native build), its memmove; in the setup, which has
// none, 16 bytes at a time where SSE2 runs, else one string move on x86, which current
// processors run near the speed of memory.
void CopyForward(uint8_t* to, const uint8_t* from, int32_t length) {
#if !defined(_WIN32)
  memmove(to, from, static_cast<size_t>(length));
#elif defined(__i386__) || defined(__x86_64__)
  uintptr_t count = static_cast<uintptr_t>(length);
#if defined(__i386__)
  if (wideCopies && count >= 128 && static_cast<uintptr_t>(from - to) >= 64) return CopyWide(to, from, count);
#endif
  CopyBytes(to, from, count);
#else
  for (; length > 0; --length) *to++ = *from++;
#endif
}

// A copy from distance bytes back, which repeats its own output where it overlaps it. Bytes,
// one at a time: the careful path's copy, near the end of the output.
inline uint8_t* CopyMatch(uint8_t* to, int32_t distance, int32_t length) {
  for (; length > 0; --length, ++to) *to = to[-distance];
  return to;
}

// ---- Code tables ----

// A sub-table is as wide as the longest code under its prefix. The codes of one length lie side
// by side, so those of length m touch at most count(m) / 2^(m - root) + 2 prefixes, whose
// sub-tables, if m is their longest, take at most count(m) + 2 * 2^(m - root) entries: over all
// lengths, at most the alphabet's size plus 2 * (2^(16 - root) - 2).
constexpr int32_t TableSize(int32_t rootBits, int32_t symbols) {
  return (1 << rootBits) + symbols + 2 * ((1 << (kMaxCodeLength + 1 - rootBits)) - 2);
}
const int32_t kLiteralTableSize = TableSize(kLiteralRootBits, kLiteralSymbols);
const int32_t kDistanceTableSize = TableSize(kDistanceRootBits, kDistanceSymbols);
const int32_t kCodeLengthTableSize = 1 << kCodeLengthRootBits;

// A length or distance code with extra bits (RFC 1951, section 3.2.5): group codes share each
// count of extra bits, from 1 on, and each group starts twice as far past the least length or
// distance (3 or 1) as the group before it. So code c has c / group - 1 extra bits, and its
// first value is ((group + c % group) << extra) + least.
Entry Copy(int32_t code, int32_t group, int32_t least) {
  int32_t extra = code / group - 1;
  return {static_cast<uint16_t>(((group + code % group) << extra) + least), 0, static_cast<uint8_t>(kCopy | extra)};
}

// Lengths 3 to 10 have codes of their own (257-264), and so has 258 (285); in between, four
// codes share each count of extra bits.
Entry LiteralMeaning(int32_t symbol) {
  if (symbol < 256) return {static_cast<uint16_t>(symbol), 0, kLiteral};
  if (symbol == 256) return {0, 0, kEndOfBlock};
  if (symbol < 265) return {static_cast<uint16_t>(symbol - 254), 0, kCopy};
  if (symbol < 285) return Copy(symbol - 257, 4, 3);
  if (symbol == 285) return {kMaxCopy, 0, kCopy};
  return {0, 0, kSkip};
}

// Distances 1 to 4 have codes of their own (0-3); after them, two codes share each count of
// extra bits.
Entry DistanceMeaning(int32_t symbol) {
  if (symbol < 4) return {static_cast<uint16_t>(symbol + 1), 0, kCopy};
  if (symbol < 30) return Copy(symbol, 2, 1);
  return kNoCode;
}

Entry CodeLengthMeaning(int32_t symbol) { return {static_cast<uint16_t>(symbol), 0, kLiteral}; }

// ---- The decoder ----

}  // namespace

namespace inflater {

// At least 57 bits (25 on i686) while a word of input is left; near the end, what there is.
void Inflater::Refill() {
  if (end - next >= kWordBytes) {
    buffer |= LoadWord(next) << count;
    next += (kWordBits - 1 - count) >> 3;
    count |= kWordBits - 8;
    return;
  }
  for (; count <= kWordBits - 8 && next < end; count += 8) buffer |= static_cast<Word>(*next++) << count;
}

// The next bitCount bits (at most 16), or -1 where they run past the end of the input.
int32_t Inflater::ReadBits(int32_t bitCount) {
  if (count < bitCount) Refill();
  if (count < bitCount) return -1;
  int32_t value = static_cast<int32_t>(LowBits(buffer, bitCount));
  buffer >>= bitCount;
  count -= bitCount;
  return value;
}

// The next code's entry; kNoCode where no code matches or the code runs past the end of the
// input. Past the end the buffer holds zeros, so a code found there is longer than the bits
// that are left.
Entry Inflater::DecodeSymbol(const Entry* table, int32_t rootBits) {
  if (count < kMaxCodeLength) Refill();
  Entry entry = Lookup(table, rootBits, buffer);
  if ((entry.kind & kKindMask) == kAbsent || entry.bits > count) return kNoCode;
  buffer >>= entry.bits;
  count -= entry.bits;
  return entry;
}

bool Inflater::Flush() {
  if (position == pending) return true;
  bool taken = sink->write(sink->context, pending, static_cast<int32_t>(position - pending));
  pending = position;
  return taken;
}

// A full window is handed on and its last 32 KiB moved to its start. Without a sink the window
// holds the whole file, so there is always room.
bool Inflater::MakeRoom(int32_t length) {
  if (windowEnd - position >= length) return true;
  if (!Flush()) return false;
  int32_t kept = position - start < kHistorySize ? static_cast<int32_t>(position - start) : kHistorySize;
  CopyForward(start, position - kept, kept);
  position = pending = start + kept;
  return true;
}

// A copy of length bytes from distance back, or with a distance of 0 the one byte literal.
// Output that does not fit the file is dropped: a literal alone, a copy as a whole. Once the
// window has moved, it holds 32 KiB of history: as far as any copy reaches.
Put Inflater::PutOutput(int32_t length, int32_t distance, uint8_t literal) {
  if (distance > position - start) return Put::Malformed;
  if (length > size - written) {
    dropped = true;
    return Put::Kept;
  }
  if (!MakeRoom(length)) return Put::Stopped;
  if (distance)
    position = CopyMatch(position, distance, length);
  else
    *position++ = literal;
  written += length;
  return Put::Kept;
}

InflateStatus Inflater::Run() {
  for (;;) {
    int32_t isFinal = ReadBits(1), type = ReadBits(2);
    if (isFinal < 0 || type < 0) return InflateStatus::Malformed;

    InflateStatus status;
    if (type == 0) {
      status = CopyStored();
    } else if (type == 3) {
      return InflateStatus::Malformed;  // reserved: decoding ends here
    } else {
      if (type == 1 && !fixedCodes) {
        for (int32_t symbol = 0; symbol < kLiteralSymbols; ++symbol)
          lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
        BuildTable(literals, kLiteralRootBits, lengths, kLiteralSymbols, LiteralMeaning);
        for (int32_t symbol = 0; symbol < kDistanceSymbols; ++symbol) lengths[symbol] = 5;
        BuildTable(distances, kDistanceRootBits, lengths, kDistanceSymbols, DistanceMeaning);
        fixedCodes = true;
      } else if (type == 2 && !ReadDynamicCodes()) {
        return InflateStatus::Malformed;
      }
      status = DecodeCompressed();
    }
    if (status != InflateStatus::Complete) return status;
    if (isFinal) return InflateStatus::Complete;
  }
}

// The rest of the byte is skipped; LEN and NLEN (not compared), then LEN bytes, kept up to the
// file's size; the next block starts with the byte after them.
InflateStatus Inflater::CopyStored() {
  buffer >>= count & 7;
  count &= ~7;
  int32_t length = ReadBits(16), complement = ReadBits(16);
  if (length < 0 || complement < 0) return InflateStatus::Malformed;
  const uint8_t* data = next - count / 8;
  if (length > end - data) return InflateStatus::Malformed;
  next = data + length;
  buffer = 0;
  count = 0;
  while (length > 0) {
    if (size - written < 1) {
      dropped = true;
      break;
    }
    if (!MakeRoom(1)) return InflateStatus::Stopped;
    int32_t part = length;
    if (part > size - written) part = size - written;
    if (part > windowEnd - position) part = static_cast<int32_t>(windowEnd - position);
    CopyForward(position, data, part);
    position += part;
    data += part;
    written += part;
    length -= part;
  }
  return InflateStatus::Complete;
}

// HLIT literal/length and HDIST distance lengths, sent with the code-length code. The count
// is tested only before each symbol, so the last repeat may run past HLIT + HDIST; the surplus
// is never used.
bool Inflater::ReadDynamicCodes() {
  int32_t literalCount = ReadBits(5), distanceCount = ReadBits(5), codeLengthCount = ReadBits(4);
  if (literalCount < 0 || distanceCount < 0 || codeLengthCount < 0) return false;
  literalCount += 257;
  distanceCount += 1;
  codeLengthCount += 4;

  uint8_t codeLengthLengths[kCodeLengthSymbols] = {};
  for (int32_t i = 0; i < codeLengthCount; ++i) {
    int32_t length = ReadBits(3);
    if (length < 0) return false;
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
  }
  if (!BuildTable(codeLengths, kCodeLengthRootBits, codeLengthLengths, kCodeLengthSymbols, CodeLengthMeaning))
    return false;

  int32_t filled = 0;
  while (filled < literalCount + distanceCount) {
    Entry entry = DecodeSymbol(codeLengths, kCodeLengthRootBits);
    if ((entry.kind & kKindMask) == kAbsent) return false;
    int32_t symbol = entry.value;
    if (symbol < 16) {
      lengths[filled++] = static_cast<uint8_t>(symbol);
      continue;
    }
    // 16: the last length 3 to 6 times; 17: 3 to 10 zeros; 18: 11 to 138 zeros.
    if (symbol == 16 && filled == 0) return false;  // nothing to repeat
    uint8_t value = symbol == 16 ? lengths[filled - 1] : 0;
    int32_t repeat = ReadBits(kRepeatBits[symbol - 16]);
    if (repeat < 0) return false;
    for (repeat += kRepeatBase[symbol - 16]; repeat > 0; --repeat) lengths[filled++] = value;
  }
  fixedCodes = false;
  return BuildTable(literals, kLiteralRootBits, lengths, literalCount, LiteralMeaning) &&
         BuildTable(distances, kDistanceRootBits, lengths + literalCount, distanceCount, DistanceMeaning);
}

// Literals, copies and the skipped symbols 286 and 287, up to the end of the block: as many as
// the fast loop takes, then one with every test, and so on.
InflateStatus Inflater::DecodeCompressed() {
  for (;;) {
    Fast fast = DecodeFast();
    if (fast == Fast::EndOfBlock) return InflateStatus::Complete;
    if (fast == Fast::Malformed) return InflateStatus::Malformed;

    Entry entry = DecodeSymbol(literals, kLiteralRootBits);
    Put put = Put::Kept;
    switch (entry.kind & kKindMask) {
      case kLiteral:
        put = PutOutput(1, 0, static_cast<uint8_t>(entry.value));
        break;
      case kEndOfBlock:
        return InflateStatus::Complete;
      case kCopy: {
        int32_t length = ReadBits(entry.kind & 0xf);
        if (length < 0) return InflateStatus::Malformed;
        length += entry.value;
        entry = DecodeSymbol(distances, kDistanceRootBits);  // a copy or kNoCode
        int32_t distance = (entry.kind & kKindMask) == kCopy ? ReadBits(entry.kind & 0xf) : -1;
        if (distance < 0) return InflateStatus::Malformed;
        put = PutOutput(length, entry.value + distance, 0);
        break;
      }
      case kSkip:
        break;
      default:  // no code, or the input ran out
        return InflateStatus::Malformed;
    }
    if (put == Put::Malformed) return InflateStatus::Malformed;
    if (put == Put::Stopped) return InflateStatus::Stopped;
  }
}

}  // namespace inflater

namespace {

const int32_t kBlockSizes[4] = {sizeof(Inflater), kLiteralTableSize * sizeof(Entry), kDistanceTableSize * sizeof(Entry),
                                kCodeLengthTableSize * sizeof(Entry)};

// One decode into window; without a sink, window is the whole destination. Four blocks of
// working memory, all asked for before any is used.
InflateResult Decode(const InflateSink* sink, uint8_t* window, int32_t windowSize, const uint8_t* source,
                     const uint8_t* sourceEnd, int32_t size, const InflateMemory& memory) {
  void* blocks[4];
  bool allThere = true;
  for (int32_t i = 0; i < 4; ++i)
    if (!(blocks[i] = memory.allocate(kBlockSizes[i]))) allThere = false;

  InflateResult result = {InflateStatus::NoMemory, 0, false};
  if (allThere) {
    Inflater& inflater = *static_cast<Inflater*>(blocks[0]);
    inflater = {source, sourceEnd, 0, 0, window, window, window, window + windowSize, size, 0, false, sink,
                static_cast<Entry*>(blocks[1]), static_cast<Entry*>(blocks[2]), static_cast<Entry*>(blocks[3]), false};
    result.status = inflater.Run();
    if (sink && !inflater.Flush()) result.status = InflateStatus::Stopped;
    result.written = inflater.written;
    result.dropped = inflater.dropped;
  }
  for (void* block : blocks)
    if (block) memory.release(block);
  return result;
}

}  // namespace

InflateResult Inflate(uint8_t* destination, const uint8_t* source, const uint8_t* sourceEnd, int32_t size,
                      const InflateMemory& memory) {
  return Decode(nullptr, destination, size, source, sourceEnd, size, memory);
}

InflateResult InflateToSink(const InflateSink& sink, uint8_t* window, int32_t windowSize, const uint8_t* source,
                            const uint8_t* sourceEnd, int32_t size, const InflateMemory& memory) {
  if (windowSize < 2 * kHistorySize) return {InflateStatus::NoMemory, 0, false};
  return Decode(&sink, window, windowSize, source, sourceEnd, size, memory);
}

void SetWideCopies(bool enabled) {
#if defined(_WIN32) && defined(__i386__)
  wideCopies = enabled;
#else
  (void)enabled;
#endif
}

#include "payload/lzma.h"

// The decoder keeps the range coder, the state machine and the output pointer in locals of one
// loop, so that they live in registers. Input is never checked bit by bit: while at least
// kMargin bytes are left (more than one symbol can take) the loop reads freely; for the last
// ones the decoder moves to a copy of them followed by zeros, reads on there, and calls the
// stream malformed if a symbol started beyond its real end. Output is checked once per symbol
// against a limit (the window's end or the file's end, whichever is nearer); a copy that
// crosses it is finished after the window has been handed on.

namespace {

const uint32_t kTopValue = 1u << 24;
const int32_t kModelBits = 11;
const uint32_t kModelTotal = 1u << kModelBits;
const int32_t kMoveBits = 5;

const int32_t kStates = 12;
const int32_t kLiteralStates = 7;  // states below this follow a literal
const int32_t kMaxPosStates = 16;  // pb <= 4
const int32_t kLenToPosStates = 4;
const int32_t kPosSlotBits = 6;
const int32_t kStartPosModel = 4;  // slots below this are the distance itself
const int32_t kEndPosModel = 14;   // slots from this on send their middle bits directly
const int32_t kFullDistances = 1 << (kEndPosModel >> 1);
const int32_t kAlignBits = 4;
const int32_t kMinMatch = 2;

// A length coder: a choice between 8 short lengths (per position state), 8 middle ones (per
// position state) and 256 long ones.
enum : int32_t {
  kChoice = 0,
  kChoice2 = 1,
  kLowLengths = 2,
  kMidLengths = kLowLengths + (kMaxPosStates << 3),
  kHighLengths = kMidLengths + (kMaxPosStates << 3),
  kLengthCoderSize = kHighLengths + 256,
};

// Where each group of probabilities lies in the one block.
enum : int32_t {
  kIsMatch = 0,
  kIsRep = kIsMatch + (kStates << 4),
  kIsRepG0 = kIsRep + kStates,
  kIsRepG1 = kIsRepG0 + kStates,
  kIsRepG2 = kIsRepG1 + kStates,
  kIsRep0Long = kIsRepG2 + kStates,
  kPosSlot = kIsRep0Long + (kStates << 4),
  kSpecPos = kPosSlot + (kLenToPosStates << kPosSlotBits),
  kAlign = kSpecPos + kFullDistances - kEndPosModel,
  kMatchLength = kAlign + (1 << kAlignBits),
  kRepLength = kMatchLength + kLengthCoderSize,
  kLiterals = kRepLength + kLengthCoderSize,
  kLiteralCoderSize = 0x300,
};
static_assert(kLiterals == 1846, "the probabilities before the literal coders");
static_assert(kLzmaMaxStateBytes == 2 * (kLiterals + (kLiteralCoderSize << 4)), "the largest state");

// The most input one symbol can take: a byte per bit, at most 2 + 10 (length) + 6 (slot) + 30
// (distance) bits for a match, plus the range coder's five bytes at the start.
const int32_t kMargin = 64;

struct Decoder {
  uint16_t* probabilities;
  int32_t lc;
  uint32_t lpMask;
  uint32_t pbMask;

  const uint8_t* next;
  const uint8_t* end;      // of the bytes that are the stream's (real ones or the tail's copy)
  const uint8_t* fastEnd;  // from here on, a symbol might read beyond end
  bool onTail;
  uint8_t tail[2 * kMargin];

  uint8_t* window;
  uint8_t* windowEnd;
  uint8_t* position;
  uint8_t* pending;       // the window's bytes from here to position are not yet handed on
  uint32_t windowOffset;  // of the window's first byte in the file
  uint32_t stop;          // the file offset where the segment being decoded ends
  const InflateSink* sink;

  InflateStatus Run();
  void MoveToTail();
  bool Flush();
};

void Decoder::MoveToTail() {
  int32_t left = static_cast<int32_t>(end - next);
  for (int32_t i = 0; i < 2 * kMargin; ++i) tail[i] = i < left ? next[i] : 0;
  next = tail;
  end = tail + left;
  fastEnd = end;
  onTail = true;
}

bool Decoder::Flush() {
  if (position == pending) return true;
  bool taken = sink->write(sink->context, pending, static_cast<int32_t>(position - pending));
  pending = position;
  return taken;
}

// ---- The range decoder, in the loop's locals range, code and next ----

#define NORMALIZE                       \
  if (range < kTopValue) {              \
    range <<= 8;                        \
    code = (code << 8) | *next++;       \
  }

// Decodes one bit with the probability at p, running zero or one.
#define DECODE_BIT(p, zero, one)                                          \
  {                                                                       \
    uint16_t* bitModel = (p);                                             \
    uint32_t model = *bitModel;                                           \
    NORMALIZE;                                                            \
    uint32_t bound = (range >> kModelBits) * model;                       \
    if (code < bound) {                                                   \
      range = bound;                                                      \
      *bitModel = static_cast<uint16_t>(model + ((kModelTotal - model) >> kMoveBits)); \
      zero;                                                               \
    } else {                                                              \
      range -= bound;                                                     \
      code -= bound;                                                      \
      *bitModel = static_cast<uint16_t>(model - (model >> kMoveBits));    \
      one;                                                                \
    }                                                                     \
  }

// One bit of a bit tree: symbol takes the bit on its low end.
#define TREE_BIT(models, symbol) DECODE_BIT((models) + (symbol), (symbol) <<= 1, (symbol) = ((symbol) << 1) + 1)

// One bit of a reverse bit tree at models: the bit goes to result's bit `weight`.
#define REVERSE_BIT(models, index, result, weight) \
  DECODE_BIT((models) + (index), (index) <<= 1, ((index) = ((index) << 1) + 1, (result) |= (weight)))

// Where a copy of distance rep0 + 1 starts in the window, from the offset at of the next byte.
inline uint32_t CopySource(uint32_t at, uint32_t rep0, uint32_t windowSize) {
  uint32_t back = rep0 + 1;
  return at >= back ? at - back : at - back + windowSize;
}

// Bytes through a register: one load and one store, with no call in either build.
template <int kBytes>
inline void CopyBytes(uint8_t* to, const uint8_t* from) {
  uint8_t bytes[kBytes];
  __builtin_memcpy(bytes, from, kBytes);
  __builtin_memcpy(to, bytes, kBytes);
}

// Copies count bytes from distance rep0 + 1 back to out, where they fit before the window's
// end; the source wraps around it. A copy repeats its own output where it overlaps it.
inline uint8_t* CopyMatch(uint8_t* out, uint8_t* window, uint32_t windowSize, uint32_t rep0, uint32_t count) {
  uint32_t at = static_cast<uint32_t>(out - window), back = rep0 + 1;
  if (at >= back) {
    const uint8_t* source = out - back;
    uint8_t* copyEnd = out + count;
    if (back >= 8 && count >= 2) {
      // From at least eight bytes back: words, each from bytes already written, the last one
      // ending where the copy ends (it may write again what the one before it wrote).
      if (count >= 8) {
        for (; copyEnd - out > 8; out += 8, source += 8) CopyBytes<8>(out, source);
        CopyBytes<8>(copyEnd - 8, source + (copyEnd - out) - 8);
      } else if (count >= 4) {
        CopyBytes<4>(out, source);
        CopyBytes<4>(copyEnd - 4, source + count - 4);
      } else {
        CopyBytes<2>(out, source);
        CopyBytes<2>(copyEnd - 2, source + count - 2);
      }
      return copyEnd;
    }
    while (out < copyEnd) *out++ = *source++;
    return out;
  }
  // From the window's previous round, possibly wrapping into this one.
  uint32_t from = at - back + windowSize;
  for (uint32_t i = 0; i < count; ++i) {
    *out++ = window[from];
    if (++from == windowSize) from = 0;
  }
  return out;
}

InflateStatus Decoder::Run() {
  const uint8_t* next = this->next;
  const uint8_t* fastEnd = this->fastEnd;
  if (*next != 0) return InflateStatus::Malformed;  // an encoder's first byte is always zero
  uint32_t range = 0xFFFFFFFFu;
  uint32_t code = 0;
  for (int32_t i = 0; i < 5; ++i) code = (code << 8) | *next++;

  uint16_t* const probabilities = this->probabilities;
  uint16_t* const literals = probabilities + kLiterals;
  const int32_t lc = this->lc;
  const uint32_t lpMask = this->lpMask, pbMask = this->pbMask;
  uint8_t* const window = this->window;
  const uint32_t windowSize = static_cast<uint32_t>(windowEnd - window);

  uint8_t* out = position;
  uint8_t* limit;
  uint32_t state = 0;
  uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
  // The last byte decoded: a segment after the first takes its predecessor's last as context.
  uint32_t previous = out > window ? out[-1] : windowOffset ? windowEnd[-1] : 0;
  uint32_t copyLeft = 0;  // of a copy that crossed the limit
  InflateStatus status = InflateStatus::Complete;

  {
    uint32_t left = stop - windowOffset;
    limit = window + (left < windowSize ? left : windowSize);
  }

  for (;;) {
    if (out == limit) {
      if (windowOffset + static_cast<uint32_t>(out - window) == stop) break;
      position = out;  // the window is full: hand it on and start it again
      if (!Flush()) {
        status = InflateStatus::Stopped;
        break;
      }
      windowOffset += windowSize;
      out = pending = window;
      uint32_t left = stop - windowOffset;
      limit = window + (left < windowSize ? left : windowSize);
    }
    if (next > fastEnd) {
      if (onTail) {
        status = InflateStatus::Malformed;
        break;
      }
      this->next = next;
      MoveToTail();
      next = this->next;
      fastEnd = this->fastEnd;
    }
    if (copyLeft) {  // the rest of a copy that crossed the window's end
      uint32_t room = static_cast<uint32_t>(limit - out);
      uint32_t count = copyLeft < room ? copyLeft : room;
      copyLeft -= count;
      out = CopyMatch(out, window, windowSize, rep0, count);
      previous = out[-1];
      continue;
    }

    while (out < limit && next <= fastEnd) {
      uint32_t at = static_cast<uint32_t>(out - window);
      uint32_t filePosition = windowOffset + at;
      uint32_t posState = filePosition & pbMask;
      uint32_t copyLength;
      DECODE_BIT(
          probabilities + kIsMatch + (state << 4) + posState,
          {
            uint16_t* coder =
                literals + kLiteralCoderSize * (((filePosition & lpMask) << lc) + (previous >> (8 - lc)));
            uint32_t symbol = 1;
            if (state < kLiteralStates) {
              TREE_BIT(coder, symbol);
              TREE_BIT(coder, symbol);
              TREE_BIT(coder, symbol);
              TREE_BIT(coder, symbol);
              TREE_BIT(coder, symbol);
              TREE_BIT(coder, symbol);
              TREE_BIT(coder, symbol);
              TREE_BIT(coder, symbol);
              state = state < 4 ? 0 : state - 3;
            } else {
              // A literal right after a match: while its bits agree with those of the byte
              // at the match's distance, they are coded with probabilities of their own.
              uint32_t matchByte = window[CopySource(at, rep0, windowSize)];
              uint32_t offset = 0x100;
              do {
                matchByte <<= 1;
                uint32_t matchBit = matchByte & offset;
                // Without a branch on the bit: whether it agrees with the match byte's is
                // what a predictor would have to guess.
                uint16_t* bitModel = coder + offset + matchBit + symbol;
                uint32_t model = *bitModel;
                NORMALIZE;
                uint32_t bound = (range >> kModelBits) * model;
                uint32_t one = code >= bound;
                uint32_t mask = 0u - one;  // masks rather than ?:, which the compiler turns into branches
                uint32_t up = model + ((kModelTotal - model) >> kMoveBits);
                uint32_t down = model - (model >> kMoveBits);
                range = bound + ((range - bound - bound) & mask);
                code -= bound & mask;
                *bitModel = static_cast<uint16_t>(up + ((down - up) & mask));
                symbol = (symbol << 1) + one;
                offset &= matchBit ^ ~mask;
              } while (symbol < 0x100);
              state = state < 10 ? state - 3 : state - 6;
            }
            previous = symbol & 0xff;
            *out++ = static_cast<uint8_t>(previous);
            continue;
          },
          {});
      // A match, or a repeat of one of the last four distances: both go on with a length, from
      // a coder of their own, and a match then with its distance.
      uint16_t* lengths;
      bool isMatch;
      DECODE_BIT(
          probabilities + kIsRep + state,
          {
            lengths = probabilities + kMatchLength;
            state = state < kLiteralStates ? 7 : 10;
            isMatch = true;
          },
          {
            if (filePosition == 0) {
              status = InflateStatus::Malformed;
              goto done;
            }
            DECODE_BIT(
                probabilities + kIsRepG0 + state,
                DECODE_BIT(
                    probabilities + kIsRep0Long + (state << 4) + posState,
                    {
                      // One byte from the last distance.
                      state = state < kLiteralStates ? 9 : 11;
                      previous = window[CopySource(at, rep0, windowSize)];
                      *out++ = static_cast<uint8_t>(previous);
                      continue;
                    },
                    {}),
                {
                  uint32_t distance;
                  DECODE_BIT(probabilities + kIsRepG1 + state, distance = rep1, {
                    DECODE_BIT(probabilities + kIsRepG2 + state, distance = rep2, (distance = rep3, rep3 = rep2));
                    rep2 = rep1;
                  });
                  rep1 = rep0;
                  rep0 = distance;
                });
            lengths = probabilities + kRepLength;
            state = state < kLiteralStates ? 8 : 11;
            isMatch = false;
          });
      // The length: 8 short ones and 8 middle ones per position state, then 256 long ones.
      uint32_t length = 0, lengthSymbol = 1;
      DECODE_BIT(
          lengths + kChoice,
          {
            uint16_t* low = lengths + kLowLengths + (posState << 3);
            TREE_BIT(low, lengthSymbol);
            TREE_BIT(low, lengthSymbol);
            TREE_BIT(low, lengthSymbol);
            length = lengthSymbol - 8;
          },
          DECODE_BIT(
              lengths + kChoice2,
              {
                uint16_t* mid = lengths + kMidLengths + (posState << 3);
                TREE_BIT(mid, lengthSymbol);
                TREE_BIT(mid, lengthSymbol);
                TREE_BIT(mid, lengthSymbol);
                length = lengthSymbol;
              },
              lengthSymbol = 0));
      if (lengthSymbol == 0) {  // neither choice: a long one
        lengthSymbol = 1;
        uint16_t* high = lengths + kHighLengths;
#pragma GCC unroll 1
        do {
          TREE_BIT(high, lengthSymbol);
        } while (lengthSymbol < 256);
        length = lengthSymbol - 256 + 16;
      }
      copyLength = length + kMinMatch;
      if (isMatch) {
        uint16_t* slots = probabilities + kPosSlot + ((length < kLenToPosStates - 1 ? length : kLenToPosStates - 1) << kPosSlotBits);
        uint32_t slot = 1;
#pragma GCC unroll 1
        do {
          TREE_BIT(slots, slot);
        } while (slot < (1u << kPosSlotBits));
        slot -= 1 << kPosSlotBits;
        uint32_t distance = slot;
        if (slot >= kStartPosModel) {
          uint32_t directBits = (slot >> 1) - 1;
          distance = (2 | (slot & 1)) << directBits;
          if (slot < kEndPosModel) {
            uint16_t* models = probabilities + kSpecPos + distance - slot - 1;
            uint32_t index = 1;
            for (uint32_t weight = 1; weight < (1u << directBits); weight <<= 1)
              REVERSE_BIT(models, index, distance, weight);
          } else {
            uint32_t middle = 0;
            for (directBits -= kAlignBits; directBits > 0; --directBits) {
              NORMALIZE;
              range >>= 1;
              uint32_t one = code >= range;
              code -= range & (0u - one);
              middle = (middle << 1) | one;
            }
            distance += middle << kAlignBits;
            uint16_t* models = probabilities + kAlign;
            uint32_t index = 1;
#pragma GCC unroll 1
            for (uint32_t weight = 1; weight < (1u << kAlignBits); weight <<= 1) REVERSE_BIT(models, index, distance, weight);
          }
        }
        // The end marker (distance 0xFFFFFFFF) comes before the file's end here: it
        // fails the test below like any distance beyond the decoded bytes.
        if (distance >= filePosition || distance >= windowSize) {
          status = InflateStatus::Malformed;
          goto done;
        }
        rep3 = rep2;
        rep2 = rep1;
        rep1 = rep0;
        rep0 = distance;
      }

      {
        uint32_t room = static_cast<uint32_t>(limit - out);
        uint32_t count = copyLength < room ? copyLength : room;
        copyLeft = copyLength - count;
        out = CopyMatch(out, window, windowSize, rep0, count);
        previous = out[-1];
      }
    }
  }
done:
  // A symbol that started past the stream's end read bytes that are not its own.
  if (status == InflateStatus::Complete && next > end) status = InflateStatus::Malformed;
  position = out;
  return status;
}

}  // namespace

namespace {
inline uint32_t ReadU32(const uint8_t* bytes) {
  return bytes[0] | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
         static_cast<uint32_t>(bytes[3]) << 24;
}
}  // namespace

bool ReadLzmaHeader(const uint8_t* source, const uint8_t* sourceEnd, LzmaProperties& properties) {
  properties.segments = 0;
  if (sourceEnd - source >= kLzmaChainHeaderSize && source[0] == kLzmaChainMark) {
    properties.segments = ReadU32(source + 6);
    uint32_t room = static_cast<uint32_t>(sourceEnd - source - kLzmaChainHeaderSize) / kLzmaSegmentEntrySize;
    if (properties.segments == 0 || properties.segments > room) return false;
    ++source;  // the rest is laid out as a plain header
  }
  if (sourceEnd - source < kLzmaHeaderSize || source[0] >= 9 * 5 * 5) return false;
  uint32_t byte = source[0];
  properties.lc = static_cast<int32_t>(byte % 9);
  properties.lp = static_cast<int32_t>(byte / 9 % 5);
  properties.pb = static_cast<int32_t>(byte / 45);
  properties.dictionarySize = ReadU32(source + 1);
  if (properties.segments && (properties.lp || properties.pb)) return false;
  return properties.lc + properties.lp <= 4;
}

int32_t LzmaWindowSize(const uint8_t* source, const uint8_t* sourceEnd, int32_t size) {
  LzmaProperties properties;
  if (!ReadLzmaHeader(source, sourceEnd, properties)) return 0;
  uint32_t window = properties.dictionarySize < 4096 ? 4096 : properties.dictionarySize;
  if (size < 1) return 1;
  return window < static_cast<uint32_t>(size) ? static_cast<int32_t>(window) : size;
}

namespace {

// One decode into window; without a sink, window is the whole destination.
InflateResult Decode(const InflateSink* sink, uint8_t* window, int32_t windowSize, const uint8_t* source,
                     const uint8_t* sourceEnd, int32_t size, const InflateMemory& memory) {
  LzmaProperties properties;
  if (!ReadLzmaHeader(source, sourceEnd, properties)) return {InflateStatus::Malformed, 0, false};
  // A plain stream is one segment of the whole file, its data running to sourceEnd.
  const uint8_t* table = source + kLzmaChainHeaderSize;
  const uint32_t segments = properties.segments ? properties.segments : 1;
  const uint8_t* data = properties.segments ? table + segments * kLzmaSegmentEntrySize : source + kLzmaHeaderSize;
  // The table is checked before any answer: an empty file's chain is no more trusted than another's.
  if (properties.segments) {
    uint64_t decoded = 0;
    for (uint32_t k = 0; k < segments; ++k) {
      uint32_t segmentSize = ReadU32(table + k * kLzmaSegmentEntrySize);
      if (segmentSize == 0) return {InflateStatus::Malformed, 0, false};
      decoded += segmentSize;
    }
    if (size < 0 || decoded != static_cast<uint32_t>(size)) return {InflateStatus::Malformed, 0, false};
  }
  if (size <= 0) return {size == 0 ? InflateStatus::Complete : InflateStatus::Malformed, 0, false};
  int32_t count = kLiterals + (kLiteralCoderSize << (properties.lc + properties.lp));
  auto* probabilities = static_cast<uint16_t*>(memory.allocate(2 * count));
  if (!probabilities) return {InflateStatus::NoMemory, 0, false};

  Decoder decoder;
  decoder.probabilities = probabilities;
  decoder.lc = properties.lc;
  decoder.lpMask = (1u << properties.lp) - 1;
  decoder.pbMask = (1u << properties.pb) - 1;
  decoder.window = decoder.position = decoder.pending = window;
  decoder.windowEnd = window + windowSize;
  decoder.windowOffset = 0;
  decoder.stop = 0;
  decoder.sink = sink;

  InflateStatus status = InflateStatus::Complete;
  for (uint32_t k = 0; k < segments && status == InflateStatus::Complete; ++k) {
    // A segment's data ends where the table says, or at sourceEnd if that comes first (a cut stream).
    uint32_t available = static_cast<uint32_t>(sourceEnd - data);
    uint32_t coded = available;
    if (properties.segments) {
      uint32_t tableSize = ReadU32(table + k * kLzmaSegmentEntrySize + 4);
      if (tableSize < coded) coded = tableSize;
      decoder.stop += ReadU32(table + k * kLzmaSegmentEntrySize);
    } else {
      decoder.stop = static_cast<uint32_t>(size);
    }
    for (int32_t i = 0; i < count; ++i) probabilities[i] = kModelTotal / 2;
    decoder.next = data;
    decoder.end = data + coded;
    decoder.onTail = false;
    if (coded < kMargin + 5) {
      decoder.MoveToTail();
    } else {
      decoder.fastEnd = decoder.end - kMargin;
    }
    status = decoder.Run();
    data += coded;
  }
  if (sink && !decoder.Flush()) status = InflateStatus::Stopped;
  memory.release(probabilities);
  int32_t written = static_cast<int32_t>(decoder.windowOffset + static_cast<uint32_t>(decoder.position - window));
  return {status, written, false};
}

}  // namespace

InflateResult LzmaDecode(uint8_t* destination, const uint8_t* source, const uint8_t* sourceEnd, int32_t size,
                         const InflateMemory& memory) {
  return Decode(nullptr, destination, size, source, sourceEnd, size, memory);
}

InflateResult LzmaToSink(const InflateSink& sink, uint8_t* window, int32_t windowSize, const uint8_t* source,
                         const uint8_t* sourceEnd, int32_t size, const InflateMemory& memory) {
  int32_t needed = LzmaWindowSize(source, sourceEnd, size);
  if (needed == 0) return {InflateStatus::Malformed, 0, false};
  if (windowSize < needed) return {InflateStatus::NoMemory, 0, false};
  return Decode(&sink, window, windowSize, source, sourceEnd, size, memory);
}

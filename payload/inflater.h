// The Deflate decoder's state and code tables, shared by its three parts: inflate.cpp (the
// block headers and the careful path near either end, built for size), inflate_tables.cpp (the
// code tables' building) and inflate_fast.cpp (the loop that decodes nearly every symbol), both
// built for speed. Portable.
#pragma once
#include <stdint.h>

#include "payload/inflate.h"

namespace inflater {

const int32_t kMaxCodeLength = 15;
const int32_t kMaxCopy = 258;
const int32_t kLiteralSymbols = 288;   // 286 and 287 take part in the code but mean nothing
const int32_t kDistanceSymbols = 32;   // so do 30 and 31, and a stream that uses them is malformed
const int32_t kMaxRepeat = 138;        // the longest run of one code length

// ---- Words ----

using Word = uintptr_t;  // the bit buffer and the unit of copies: 32 bits on i686, 64 on x86-64
const int32_t kWordBytes = sizeof(Word);
const int32_t kWordBits = 8 * kWordBytes;
typedef Word __attribute__((aligned(1), may_alias)) UnalignedWord;

// Static: each half keeps its own copy, built with its own options.
static inline Word LoadWord(const uint8_t* p) { return *reinterpret_cast<const UnalignedWord*>(p); }
static inline void StoreWord(uint8_t* p, Word word) { *reinterpret_cast<UnalignedWord*>(p) = word; }
static inline Word LowBits(Word word, int32_t count) { return word & ((Word(1) << count) - 1); }

// ---- Code tables ----

// What the bits looked up stand for: the high four bits of kind; the low four count the extra
// bits of a length or distance, or the index bits of a sub-table.
enum : uint8_t {
  kLiteral = 0x10,     // value: the byte, or the symbol of the code-length code
  kCopy = 0x20,        // value: the length or distance before its extra bits
  kLink = 0x30,        // value: where the sub-table for the bits after the first ones starts
  kEndOfBlock = 0x40,
  kSkip = 0x50,        // literal/length symbols 286 and 287, which produce nothing
  kAbsent = 0x60,      // no code begins with these bits, or distance code 30 or 31
  kKindMask = 0xf0,
};

struct Entry {
  uint16_t value;
  uint8_t bits;  // the code's length (a link's entry: 0, its sub-table's entries have it)
  uint8_t kind;
};

const Entry kNoCode = {0, 0, kAbsent};

const int32_t kLiteralRootBits = 10;
const int32_t kDistanceRootBits = 8;
const int32_t kCodeLengthRootBits = 7;  // the longest code-length code: no sub-tables

static inline Entry Lookup(const Entry* table, int32_t rootBits, Word bits) {
  Entry entry = table[LowBits(bits, rootBits)];
  if ((entry.kind & kKindMask) == kLink) entry = table[entry.value + LowBits(bits >> rootBits, entry.kind & 0xf)];
  return entry;
}

// ---- The decoder ----

enum class Put { Kept, Malformed, Stopped };

struct Inflater {
  // Input: the bits of buffer past count are those of the bytes from next on, or zero.
  const uint8_t* next;
  const uint8_t* end;
  Word buffer;
  int32_t count;

  // Output: the window's bytes from start to position, of which those from pending on are not
  // yet handed to the sink. Without a sink the window is the whole destination.
  uint8_t* start;
  uint8_t* position;
  uint8_t* pending;
  uint8_t* windowEnd;
  int32_t size;
  int32_t written;
  bool dropped;
  const InflateSink* sink;

  Entry* literals;
  Entry* distances;
  Entry* codeLengths;
  bool fixedCodes;  // the tables hold the fixed codes

  // Working room of the code tables' building, kept out of the stack frames: the code lengths
  // (a last repeat may run past the last code), and the symbols in code order.
  uint8_t lengths[kLiteralSymbols + kDistanceSymbols + kMaxRepeat] = {};
  uint16_t sorted[kLiteralSymbols] = {};

  InflateStatus Run();
  InflateStatus CopyStored();
  bool ReadDynamicCodes();
  InflateStatus DecodeCompressed();
  enum class Fast { Left, EndOfBlock, Malformed };
  Fast DecodeFast();  // in inflate_fast.cpp

  bool BuildTable(Entry* table, int32_t rootBits, const uint8_t* codeLengths, int32_t symbolCount,
                  Entry (*meaning)(int32_t));

  void Refill();
  int32_t ReadBits(int32_t bitCount);
  Entry DecodeSymbol(const Entry* table, int32_t rootBits);

  Put PutOutput(int32_t length, int32_t distance, uint8_t literal);
  bool MakeRoom(int32_t length);
  bool Flush();
};

}  // namespace inflater

// The decoder's code tables: for a small entry, building them takes much of its time, so they
// are built for speed like the fast loop (see payload/CMakeLists.txt).
#include "payload/inflater.h"

namespace inflater {
namespace {

// Deflate sends a code's first bit first, into the low end of the bit buffer, so tables are
// indexed by codes in reverse. The next code of a length, reversed: its last (lowest) set bits
// carry into the first clear one, counted from the top.
inline uint32_t NextReversed(uint32_t reversed, int32_t length) {
  uint32_t bit = 1u << (length - 1);
  while (reversed & bit) bit >>= 1;
  return bit ? (reversed & (bit - 1)) | bit : 0;
}

// Every entry of a table of 2^bits entries as no code.
void ClearTable(Entry* table, int32_t bits) {
  for (int32_t i = 0; i < 1 << bits; ++i) table[i] = kNoCode;
}

}  // namespace

// The table of the canonical code with these lengths; false where they over-subscribe the code
// space. Incomplete codes are kept: their missing codes decode as kAbsent. (As a tree, such a
// code of n symbols never needs more than 2n + 16 nodes, since at each depth its nodes cover
// its longer codes side by side: 592 for 288 symbols, well within a pool of 1024.)
bool Inflater::BuildTable(Entry* table, int32_t rootBits, const uint8_t* symbolLengths, int32_t symbolCount,
                          Entry (*meaning)(int32_t)) {
  uint16_t lengthCount[kMaxCodeLength + 1] = {};
  for (int32_t symbol = 0; symbol < symbolCount; ++symbol) ++lengthCount[symbolLengths[symbol]];
  int32_t space = 0;  // the codes' share of the code space, in codes of 15 bits
  for (int32_t length = 1; length <= kMaxCodeLength; ++length) space += lengthCount[length] << (kMaxCodeLength - length);
  if (space > 1 << kMaxCodeLength) return false;

  // The symbols in code order: by length, then by symbol.
  uint16_t offset[kMaxCodeLength + 1];
  offset[1] = 0;
  for (int32_t length = 1; length < kMaxCodeLength; ++length) offset[length + 1] = offset[length] + lengthCount[length];
  int32_t codeCount = 0;
  for (int32_t symbol = 0; symbol < symbolCount; ++symbol)
    if (symbolLengths[symbol]) sorted[offset[symbolLengths[symbol]]++] = static_cast<uint16_t>(symbol), ++codeCount;

  bool complete = space == 1 << kMaxCodeLength;  // then every entry gets a code
  if (!complete) ClearTable(table, rootBits);
  // A code's entries go into the root table, or for a code longer than its bits into the
  // sub-table of its first bits: the place, indexed by the code's bits after the first skipped.
  Entry* place = table;
  int32_t placeBits = rootBits, skipped = 0;
  // A longer code starts as the shorter one with zeros after it: reversed, the same number.
  uint32_t reversed = 0;
  int32_t start = 0;  // the code's place in the code space, in codes of 15 bits
  int32_t nextSubTable = 1 << rootBits;
  uint32_t subTableRoot = ~0u;
  const uint32_t rootMask = (1u << rootBits) - 1;
  for (int32_t k = 0; k < codeCount; ++k) {
    int32_t length = symbolLengths[sorted[k]];
    if (length > rootBits && (reversed & rootMask) != subTableRoot) {
      // As wide as the longest code under these first bits: the last of them in code order.
      int32_t end = ((start >> (kMaxCodeLength - rootBits)) + 1) << (kMaxCodeLength - rootBits);
      int32_t next = k, reach = start;
      while (next < codeCount && reach < end) reach += 1 << (kMaxCodeLength - symbolLengths[sorted[next++]]);
      int32_t subBits = symbolLengths[sorted[next - 1]] - rootBits;
      subTableRoot = reversed & rootMask;
      table[subTableRoot] = {static_cast<uint16_t>(nextSubTable), 0, static_cast<uint8_t>(kLink | subBits)};
      place = table + nextSubTable;
      placeBits = subBits;
      skipped = rootBits;
      nextSubTable += 1 << subBits;
      if (!complete) ClearTable(place, subBits);
    }
    Entry entry = meaning(sorted[k]);
    entry.bits = static_cast<uint8_t>(length);
    for (uint32_t i = reversed >> skipped; i < 1u << placeBits; i += 1u << (length - skipped)) place[i] = entry;
    start += 1 << (kMaxCodeLength - length);
    reversed = NextReversed(reversed, length);
  }
  return true;
}

}  // namespace inflater

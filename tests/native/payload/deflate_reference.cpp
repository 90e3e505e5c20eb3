#include "tests/native/payload/deflate_reference.h"

#include <new>

#include "support/text.h"

// Small code over speed: bits are read one at a time, each code is an explicit tree walked
// bit by bit, copies go byte by byte.

namespace {

// RFC 1951, section 3.2.5: lengths of codes 257-285 and distances of codes 0-29.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                    33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtraBits[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Section 3.2.7: the order in which the code-length alphabet's lengths are sent.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

const int32_t kEndOfBlock = 256;
const int32_t kDistanceCodes = 30;  // 30 and 31 have no meaning
const int32_t kMaxCodeLength = 15;
const int32_t kNodePoolSize = 1024;
const int32_t kAbsentLink = -1;  // what DecodeSymbol returns where the tree has no branch

// The input position that the three decoders share.
struct BitSource {
  const uint8_t* current;  // the byte being read
  uint8_t mask;            // its bit to read next; 0 once bit 7 is read
  const uint8_t* end;      // the first byte that may not be read
  bool exhausted;          // a read reached end; every read since has yielded 0

  // The stored-block rule: the rest of the current byte is skipped. Some header bit has
  // always been read by then, so the current byte is never one that is still untouched.
  void SkipToByteEnd() { mask = 0; }
};

// A code tree's input: lengths (and, once built, codes) indexed by symbol.
struct CodeLengthTable {
  int32_t n;  // the highest symbol number
  struct {
    int32_t length;
    int32_t code;
  } symbols[288];

  void Clear(int32_t highestSymbol) {
    MemFill(this, 0, sizeof(*this));
    n = highestSymbol;
  }
};

// isLeaf, then the links to the children for bits 0 and 1 (0: absent), or the symbol in the
// first link's place. Links count nodes from 1, so node 1, the root, is nodes[0].
struct HuffmanNode {
  uint8_t isLeaf;
  uint16_t link[2];
};

class HuffmanDecoder final {
 public:
  explicit HuffmanDecoder(BitSource& source) : source(source) {}

  virtual void Release() {}
  virtual int32_t ReadBit();

  uint32_t ReadBits(int32_t count);
  void BuildCodes(CodeLengthTable& table);
  bool BuildTree(CodeLengthTable& table);  // false: the lengths do not form a prefix code
  int32_t DecodeSymbol();                  // kAbsentLink where the tree has no branch

 private:
  int32_t nodeCount = 0;
  HuffmanNode nodes[kNodePoolSize];
  BitSource& source;
};

int32_t HuffmanDecoder::ReadBit() {
  if (source.mask == 0) {
    ++source.current;
    source.mask = 1;
  }
  if (source.current >= source.end) {
    source.exhausted = true;
    return 0;
  }
  int32_t bit = (*source.current & source.mask) != 0;
  source.mask = static_cast<uint8_t>(source.mask << 1);
  return bit;
}

uint32_t HuffmanDecoder::ReadBits(int32_t count) {
  uint32_t value = 0;
  for (int32_t i = 0; i < count; ++i) value |= static_cast<uint32_t>(ReadBit()) << i;
  return value;
}

void HuffmanDecoder::BuildCodes(CodeLengthTable& table) {
  int32_t lengthCount[kMaxCodeLength + 1] = {};
  for (int32_t symbol = 0; symbol <= table.n; ++symbol) ++lengthCount[table.symbols[symbol].length];
  lengthCount[0] = 0;

  int32_t nextCode[kMaxCodeLength + 1] = {};
  for (int32_t length = 1; length < kMaxCodeLength; ++length)
    nextCode[length + 1] = (nextCode[length] + lengthCount[length]) * 2;

  for (int32_t symbol = 0; symbol <= table.n; ++symbol) {
    int32_t length = table.symbols[symbol].length;
    if (length != 0) table.symbols[symbol].code = nextCode[length]++;
  }
}

// Every new node is the pool's next one, so links always lead to higher nodes: a walk
// down the tree cannot loop.
bool HuffmanDecoder::BuildTree(CodeLengthTable& table) {
  BuildCodes(table);
  nodeCount = 1;
  nodes[0] = HuffmanNode{};
  for (int32_t symbol = 0; symbol <= table.n; ++symbol) {
    int32_t length = table.symbols[symbol].length;
    if (length == 0) continue;
    int32_t code = table.symbols[symbol].code;
    HuffmanNode* node = &nodes[0];
    for (int32_t bit = length - 1; bit >= 0; --bit) {
      if (node->isLeaf) return false;  // a shorter code is a prefix of this one
      uint16_t& link = node->link[(code >> bit) & 1];
      if (link == 0) {
        if (nodeCount == kNodePoolSize) return false;
        nodes[nodeCount] = HuffmanNode{};
        link = static_cast<uint16_t>(++nodeCount);
      }
      node = &nodes[link - 1];
    }
    if (node->isLeaf || node->link[0] != 0 || node->link[1] != 0) return false;  // taken
    node->isLeaf = 1;
    node->link[0] = static_cast<uint16_t>(symbol);
  }
  return true;
}

int32_t HuffmanDecoder::DecodeSymbol() {
  const HuffmanNode* node = &nodes[0];
  while (!node->isLeaf) {
    int32_t link = node->link[ReadBit()];
    if (link == 0) return kAbsentLink;
    node = &nodes[link - 1];
  }
  return node->link[0];
}

struct DeflateSymbol {
  uint8_t isLiteral;
  uint8_t literal;
  int32_t distance;
  int32_t length;
};

// What became of a symbol handed to the output.
enum class Put { Kept, Malformed, Stopped };

// The output: the window's bytes from start to position, of which those from pending on are
// not yet handed to the sink. Without a sink the window is the whole destination.
class InflateOutput final {
 public:
  InflateOutput(uint8_t* window, int32_t windowSize, int32_t size, const InflateSink* sink)
      : start(window), position(window), pending(window), end(window + windowSize), room(size), sink(sink) {}

  virtual void Release() {}

  // Output that does not fit is dropped: a literal alone, a copy as a whole. Malformed for a
  // copy that would reach before the start of the output.
  Put PutSymbol(const DeflateSymbol& symbol);
  bool Flush();  // hands the pending bytes to the sink; false: it refused them

  int32_t Written() const { return written; }
  bool Dropped() const { return dropped; }

 private:
  bool MakeRoom(int32_t length);

  uint8_t* start;
  uint8_t* position;
  uint8_t* pending;
  uint8_t* end;
  int32_t room;  // bytes the file may still take
  int32_t written = 0;
  bool dropped = false;
  const InflateSink* sink;
};

const int32_t kHistorySize = 32768;  // the farthest a copy reaches back

bool InflateOutput::Flush() {
  if (position == pending) return true;
  bool taken = sink->write(sink->context, pending, static_cast<int32_t>(position - pending));
  pending = position;
  return taken;
}

// A full window is handed on and its last 32 KiB moved to its start. The history lies
// after its new place, so copying front to back is safe where the two overlap.
bool InflateOutput::MakeRoom(int32_t length) {
  if (end - position >= length) return true;
  if (!Flush()) return false;
  int32_t kept = static_cast<int32_t>(position - start) < kHistorySize ? static_cast<int32_t>(position - start) : kHistorySize;
  MemCopy(start, position - kept, kept);
  position = pending = start + kept;
  return true;
}

Put InflateOutput::PutSymbol(const DeflateSymbol& symbol) {
  if (symbol.isLiteral) {
    if (room < 1) {
      dropped = true;
      return Put::Kept;
    }
    if (!MakeRoom(1)) return Put::Stopped;
    *position++ = symbol.literal;
    --room;
    ++written;
    return Put::Kept;
  }
  if (symbol.distance > written) return Put::Malformed;
  if (symbol.length > room) {
    dropped = true;
    return Put::Kept;
  }
  if (!MakeRoom(symbol.length)) return Put::Stopped;
  // Front to back, one byte at a time: a copy that overlaps its own output repeats it.
  const uint8_t* from = position - symbol.distance;
  for (int32_t i = 0; i < symbol.length; ++i) position[i] = from[i];
  position += symbol.length;
  room -= symbol.length;
  written += symbol.length;
  return Put::Kept;
}

// The decoders and the output of one Inflate call.
struct Inflater {
  BitSource& source;
  HuffmanDecoder& literals;
  HuffmanDecoder& distances;
  HuffmanDecoder& codeLengths;
  InflateOutput& output;

  InflateStatus Run();
  InflateStatus CopyStored();
  bool ReadDynamicCodes(CodeLengthTable& literalTable, CodeLengthTable& distanceTable);
  InflateStatus DecodeCompressed();
};

InflateStatus Inflater::Run() {
  for (;;) {
    uint32_t isFinal = literals.ReadBits(1);
    uint32_t type = literals.ReadBits(2);
    if (source.exhausted) return InflateStatus::Malformed;

    InflateStatus status;
    if (type == 0) {
      status = CopyStored();
    } else if (type == 3) {
      return InflateStatus::Malformed;  // reserved: decoding ends here
    } else {
      CodeLengthTable literalTable;
      CodeLengthTable distanceTable;
      literalTable.Clear(287);
      distanceTable.Clear(31);
      if (type == 1) {
        for (int32_t symbol = 0; symbol <= 287; ++symbol)
          literalTable.symbols[symbol].length = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
        for (int32_t symbol = 0; symbol <= 31; ++symbol) distanceTable.symbols[symbol].length = 5;
      } else if (!ReadDynamicCodes(literalTable, distanceTable)) {
        return InflateStatus::Malformed;
      }
      if (!literals.BuildTree(literalTable) || !distances.BuildTree(distanceTable))
        return InflateStatus::Malformed;
      status = DecodeCompressed();
    }
    if (status != InflateStatus::Complete) return status;
    if (isFinal) return InflateStatus::Complete;
  }
}

// LEN and NLEN (not compared), then LEN bytes as literals; the next block starts with the
// byte after them.
InflateStatus Inflater::CopyStored() {
  source.SkipToByteEnd();
  int32_t length = static_cast<int32_t>(literals.ReadBits(16));
  literals.ReadBits(16);
  if (source.exhausted || length > source.end - source.current - 1) return InflateStatus::Malformed;
  DeflateSymbol symbol = {1, 0, 0, 1};
  for (int32_t i = 1; i <= length; ++i) {
    symbol.literal = source.current[i];
    if (output.PutSymbol(symbol) == Put::Stopped) return InflateStatus::Stopped;
  }
  source.current += length;
  return InflateStatus::Complete;
}

// HLIT literal/length and HDIST distance lengths, sent with the code-length code. The count
// is tested only before each symbol, so the last repeat may run past HLIT + HDIST: at most
// 319 + 138 lengths, which the list holds; the surplus is never used.
bool Inflater::ReadDynamicCodes(CodeLengthTable& literalTable, CodeLengthTable& distanceTable) {
  int32_t literalCount = static_cast<int32_t>(literals.ReadBits(5)) + 257;
  int32_t distanceCount = static_cast<int32_t>(literals.ReadBits(5)) + 1;
  int32_t codeLengthCount = static_cast<int32_t>(literals.ReadBits(4)) + 4;

  CodeLengthTable codeLengthTable;
  codeLengthTable.Clear(18);
  for (int32_t i = 0; i < codeLengthCount; ++i)
    codeLengthTable.symbols[kCodeLengthOrder[i]].length = static_cast<int32_t>(literals.ReadBits(3));
  if (source.exhausted || !codeLengths.BuildTree(codeLengthTable)) return false;

  uint8_t lengths[512];
  int32_t count = 0;
  while (count < literalCount + distanceCount) {
    int32_t symbol = codeLengths.DecodeSymbol();
    if (symbol == kAbsentLink || source.exhausted) return false;
    if (symbol < 16) {
      lengths[count++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t value = 0;
    int32_t repeat;
    if (symbol == 16) {
      if (count == 0) return false;  // nothing to repeat
      value = lengths[count - 1];
      repeat = 3 + static_cast<int32_t>(codeLengths.ReadBits(2));
    } else if (symbol == 17) {
      repeat = 3 + static_cast<int32_t>(codeLengths.ReadBits(3));
    } else {
      repeat = 11 + static_cast<int32_t>(codeLengths.ReadBits(7));
    }
    while (repeat-- > 0) lengths[count++] = value;
  }
  if (source.exhausted) return false;

  for (int32_t symbol = 0; symbol < literalCount; ++symbol) literalTable.symbols[symbol].length = lengths[symbol];
  for (int32_t symbol = 0; symbol < distanceCount; ++symbol)
    distanceTable.symbols[symbol].length = lengths[literalCount + symbol];
  return true;
}

// Literals, copies and the skipped symbols 286 and 287, up to the end of the block.
InflateStatus Inflater::DecodeCompressed() {
  for (;;) {
    int32_t symbol = literals.DecodeSymbol();
    if (symbol == kAbsentLink || source.exhausted) return InflateStatus::Malformed;
    if (symbol == kEndOfBlock) return InflateStatus::Complete;
    if (symbol < kEndOfBlock) {
      DeflateSymbol literal = {1, static_cast<uint8_t>(symbol), 0, 1};
      if (output.PutSymbol(literal) == Put::Stopped) return InflateStatus::Stopped;
    } else if (symbol <= 285) {
      int32_t lengthCode = symbol - 257;
      DeflateSymbol copy = {0, 0, 0, kLengthBase[lengthCode]};
      copy.length += static_cast<int32_t>(literals.ReadBits(kLengthExtraBits[lengthCode]));
      int32_t distanceCode = distances.DecodeSymbol();
      if (distanceCode == kAbsentLink || distanceCode >= kDistanceCodes) return InflateStatus::Malformed;
      copy.distance = kDistanceBase[distanceCode] +
                      static_cast<int32_t>(distances.ReadBits(kDistanceExtraBits[distanceCode]));
      if (source.exhausted) return InflateStatus::Malformed;
      Put put = output.PutSymbol(copy);
      if (put != Put::Kept) return put == Put::Stopped ? InflateStatus::Stopped : InflateStatus::Malformed;
    }
  }
}

template <typename T, typename... Arguments>
T* Create(const InflateMemory& memory, Arguments&... arguments) {
  void* block = memory.allocate(static_cast<int32_t>(sizeof(T)));
  return block ? new (block) T(arguments...) : nullptr;
}

template <typename T>
void Destroy(const InflateMemory& memory, T* object) {
  if (!object) return;
  object->Release();
  memory.release(object);
}

// One decode into window; without a sink, window is the whole destination.
InflateResult Decode(const InflateSink* sink, uint8_t* window, int32_t windowSize, const uint8_t* source,
                     const uint8_t* sourceEnd, int32_t size, const InflateMemory& memory) {
  BitSource bits = {source, 1, sourceEnd, false};
  InflateOutput* output = Create<InflateOutput>(memory, window, windowSize, size, sink);
  HuffmanDecoder* literals = Create<HuffmanDecoder>(memory, bits);
  HuffmanDecoder* distances = Create<HuffmanDecoder>(memory, bits);
  HuffmanDecoder* codeLengths = Create<HuffmanDecoder>(memory, bits);

  InflateResult result = {InflateStatus::NoMemory, 0, false};
  if (output && literals && distances && codeLengths) {
    Inflater inflater = {bits, *literals, *distances, *codeLengths, *output};
    result.status = inflater.Run();
    if (sink && !output->Flush()) result.status = InflateStatus::Stopped;
    result.written = output->Written();
    result.dropped = output->Dropped();
  }
  Destroy(memory, literals);
  Destroy(memory, distances);
  Destroy(memory, codeLengths);
  Destroy(memory, output);
  return result;
}

}  // namespace

InflateResult ReferenceInflate(uint8_t* destination, const uint8_t* source, const uint8_t* sourceEnd, int32_t size,
                      const InflateMemory& memory) {
  return Decode(nullptr, destination, size, source, sourceEnd, size, memory);
}

InflateResult ReferenceInflateToSink(const InflateSink& sink, uint8_t* window, int32_t windowSize, const uint8_t* source,
                            const uint8_t* sourceEnd, int32_t size, const InflateMemory& memory) {
  if (windowSize < 2 * kHistorySize) return {InflateStatus::NoMemory, 0, false};
  return Decode(&sink, window, windowSize, source, sourceEnd, size, memory);
}

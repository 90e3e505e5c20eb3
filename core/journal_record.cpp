#include "core/journal_record.h"

namespace {
constexpr uint8_t kMagic = 0x4A;  // every record starts with it
constexpr uint32_t kTextLimit = 0xFFFF;

// A null text counts as an empty one, size 1.
uint32_t TextSize(const char* text) {
  uint32_t size = 0;
  while (text && text[size]) ++size;
  return size + 1;  // with its zero
}

// A record ends with this sum of all its earlier bytes: a value cut short or overwritten
// in part does not pass for a record.
uint32_t Checksum(const uint8_t* bytes, uint32_t size) {
  // This is 32-bit FNV-1a; the product wraps at 32 bits, as the method expects.
  uint32_t hash = 2166136261u;
  for (uint32_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

// at goes on counting past room, so a record that does not fit is still measured.
struct Writer {
  uint8_t* out;
  uint32_t room;
  uint32_t at;
  void Byte(uint8_t value) {
    if (at < room) out[at] = value;
    ++at;
  }
  void Word(uint32_t value, int bytes) {
    // The low byte goes first: 0x0102 in two bytes is stored as 02 01.
    for (int i = 0; i < bytes; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
  }
  void Bytes(const void* data, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) Byte(static_cast<const uint8_t*>(data)[i]);
  }
};

// A failed read clears ok for good, so the caller may test it once after the last field. at never
// passes size, which keeps size - at from wrapping.
struct Reader {
  const uint8_t* in;
  uint32_t size;
  uint32_t at;
  bool ok;
  uint32_t Word(int bytes) {
    uint32_t value = 0;
    if (size - at < static_cast<uint32_t>(bytes)) {
      ok = false;
      return 0;
    }
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(in[at++]) << (8 * i);
    return value;
  }
  const uint8_t* Bytes(uint32_t count) {
    // Compared by subtraction, because at + count could wrap with a huge count taken from the
    // data.
    if (size - at < count) {
      ok = false;
      return nullptr;
    }
    const uint8_t* start = in + at;
    at += count;
    return start;
  }
  const char* Text() {
    uint32_t length = Word(2);
    const uint8_t* text = Bytes(length);
    // ok is tested first, as text is null after a failed read; a zero length must not reach
    // text[length - 1].
    if (!ok || length == 0 || text[length - 1] != 0) {
      ok = false;
      return nullptr;
    }
    return reinterpret_cast<const char*>(text);
  }
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithText(const char* s, const char* prefix) {
  for (; *prefix; ++s, ++prefix)
    if (Lower(*s) != Lower(*prefix)) return false;
  return true;
}

// path lies in folder (which ends with a backslash) or is the folder itself, written without it.
bool InFolder(const char* path, const char* folder) {
  // Without this test an empty folder would be a prefix of every path.
  if (!folder[0]) return false;
  if (StartsWithText(path, folder)) return true;
  // "C:\App\" has size 8, so 6 characters are compared: "C:\App" matches, while "C:\Apps" fails
  // because its seventh character is not the end.
  uint32_t length = TextSize(folder) - 2;  // without the backslash
  for (uint32_t i = 0; i < length; ++i)
    if (!path[i] || Lower(path[i]) != Lower(folder[i])) return false;
  return path[length] == 0;
}
}  // namespace

uint32_t EncodeJournalRecord(const JournalRecord& record, uint8_t* out, uint32_t room) {
  uint32_t pathSize = TextSize(record.path), otherSize = TextSize(record.other);
  // The sizes are stored in two bytes, so a text may have at most 65534 characters and its zero.
  if (pathSize > kTextLimit || otherSize > kTextLimit) return 0;
  Writer writer = {out, room, 0};
  writer.Byte(kMagic);
  writer.Byte(static_cast<uint8_t>(record.kind));
  writer.Word(pathSize, 2);
  writer.Bytes(record.path ? record.path : "", pathSize);
  writer.Word(otherSize, 2);
  writer.Bytes(record.other ? record.other : "", otherSize);
  writer.Word(record.type, 4);
  writer.Word(record.dataSize, 4);
  writer.Bytes(record.data, record.dataSize);
  uint32_t size = writer.at + 4;
  // Only when everything fits are all the summed bytes really in out. A result above room tells
  // the caller how much is needed.
  if (size <= room) writer.Word(Checksum(out, writer.at), 4);
  return size;
}

bool DecodeJournalRecord(const uint8_t* in, uint32_t size, JournalRecord& record) {
  if (size < 4 || Checksum(in, size - 4) != (in[size - 4] | in[size - 3] << 8 | in[size - 2] << 16 |
                                             static_cast<uint32_t>(in[size - 1]) << 24))
    return false;
  Reader reader = {in, size - 4, 0, true};
  if (reader.Word(1) != kMagic) return false;
  uint32_t kind = reader.Word(1);
  record.path = reader.Text();
  record.other = reader.Text();
  record.type = reader.Word(4);
  record.dataSize = reader.Word(4);
  record.data = reader.Bytes(record.dataSize);
  if (!reader.ok || reader.at != reader.size) return false;
  if (kind < static_cast<uint32_t>(JournalKind::FileCreated) ||
      kind > static_cast<uint32_t>(JournalKind::Committed))
    return false;
  record.kind = static_cast<JournalKind>(kind);
  return true;
}

void JournalRecordName(uint32_t index, char* out) {
  // Digits are filled from the right: 42 gives "00000042". Only the last eight digits of a larger
  // index would remain.
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<char>('0' + index % 10);
    index /= 10;
  }
  out[8] = 0;
}

uint32_t DropPendingOperationsIn(char* list, uint32_t size, const char* const* folders, int32_t folderCount) {
  uint32_t read = 0, write = 0;
  // Pairs: a source (never empty) and a target (empty: delete). The list ends at an empty source.
  while (read < size && list[read]) {
    uint32_t source = read;
    while (read < size && list[read]) ++read;
    uint32_t target = ++read;
    while (read < size && list[read]) ++read;
    // end takes in the target's zero, or stops at size when the list is cut short.
    uint32_t end = read < size ? ++read : size;
    const char* path = list + source;
    if (StartsWithText(path, "\\??\\")) path += 4;
    bool drop = false;
    for (int32_t i = 0; i < folderCount && !drop; ++i) drop = InFolder(path, folders[i]);
    (void)target;
    if (drop) continue;
    // write never passes source, so copying downwards within the same buffer overwrites nothing
    // still to be read.
    for (uint32_t i = source; i < end; ++i) list[write++] = list[i];
  }
  // The list's end: one more zero (two in a row, with the last pair's).
  if (write < size) list[write++] = 0;
  // When every pair was dropped, 1 is returned: just the ending zero.
  return write;
}

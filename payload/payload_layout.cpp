#include "payload/payload_layout.h"

#include "payload/md5.h"
#include "support/text.h"

namespace {
// The header is packed: its fields are read as they lie, aligned or not.
uint32_t ReadTotalSize(const uint8_t* payload) { return reinterpret_cast<const PayloadHeader*>(payload)->totalSize; }
}  // namespace

bool PayloadDigestMatches(const uint8_t* payload, uint32_t available) {
  if (available < sizeof(PayloadHeader)) return false;
  uint32_t totalSize = ReadTotalSize(payload);
  if (totalSize > available - sizeof(PayloadHeader) || totalSize > 0x7FFFFFFF) return false;
  uint8_t digest[16];
  Md5Digest(payload + sizeof(PayloadHeader), digest, static_cast<int32_t>(totalSize));
  return MemEqual(digest, payload + 4, 16);
}

bool WalkPayload(const uint8_t* payload, PayloadView& view) {
  uint32_t totalSize = ReadTotalSize(payload);
  auto* directory = reinterpret_cast<const PayloadEntry*>(payload + sizeof(PayloadHeader));
  uint32_t n = 0;
  do {
    if ((n + 1) * sizeof(PayloadEntry) > totalSize) return false;
    ++n;
  } while (!directory[n - 1].isLast);
  view.directory = directory;
  view.entryCount = static_cast<int32_t>(n);
  view.data = payload + sizeof(PayloadHeader) + n * sizeof(PayloadEntry);
  view.end = payload + sizeof(PayloadHeader) + totalSize;
  if (directory[0].name[0]) return true;
  const uint8_t* methods = MethodTable(directory, view.entryCount, view.data, view.end);
  if (!methods) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (methods[i] >= kMethodCount) return false;
  return true;
}

const uint8_t* MethodTable(const PayloadEntry* directory, int32_t entryCount, const uint8_t* data, const uint8_t* end) {
  const PayloadEntry& table = directory[0];
  if (table.name[0]) return nullptr;
  uint32_t room = static_cast<uint32_t>(end - data);
  uint32_t count = static_cast<uint32_t>(entryCount);
  if (table.size != count || table.packedSize != count || table.dataOffset > room || count > room - table.dataOffset)
    return nullptr;
  return data + table.dataOffset;
}

PayloadMethod EntryMethod(const PayloadEntry* directory, const uint8_t* data, int32_t index) {
  // The walk has checked the table: it lies in the data area and knows only known methods.
  if (directory[0].name[0]) return kMethodDeflate;
  return static_cast<PayloadMethod>(data[directory[0].dataOffset + index]);
}

const uint8_t* EntryData(const PayloadView& view, const PayloadEntry& entry) {
  uint32_t room = static_cast<uint32_t>(view.end - view.data);
  if (entry.dataOffset > room) return nullptr;
  // A stored entry is copied as is, so all of its bytes must be there; a compressed one is
  // decoded with the data area's end as its limit and needs only to begin inside it.
  bool stored = entry.packedSize == entry.size;
  uint32_t needed = stored ? entry.size : 1;
  if (needed > room - entry.dataOffset) return nullptr;
  return view.data + entry.dataOffset;
}

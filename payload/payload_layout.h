// The payload that travels in the setup's own section: a header with the length and MD5 of
// what follows, a directory of 26-byte entries, then the entries' data. Portable.
#pragma once
#include <stdint.h>

#pragma pack(push, 1)
struct PayloadHeader {
  uint32_t totalSize;  // bytes after the digest: the directory and the data area
  uint8_t digest[16];  // MD5 of those totalSize bytes
};

struct PayloadEntry {
  char name[13];  // UTF-8, zero-padded; a name of 13 bytes is ended by the isLast byte
  uint8_t isLast;  // non-zero in the last entry only
  uint32_t packedSize;  // equal to size: stored as is; otherwise compressed (PayloadMethod)
  uint32_t size;
  uint32_t dataOffset;  // from the start of the data area
};
#pragma pack(pop)

static_assert(sizeof(PayloadHeader) == 20, "payload header layout");
static_assert(sizeof(PayloadEntry) == 26, "payload entry layout");

// How a compressed entry's data is to be decoded. A payload whose entries are all stored or
// Deflate has the layout it always had: nothing says so. Only a payload with another method
// carries a method table, which keeps every Deflate-only setup byte for byte as it was and
// costs the others one directory entry and a byte per entry. The table is the directory's
// first entry, known by its empty name (no file's name is empty, so no lookup finds it); it
// is stored, and its data holds one PayloadMethod byte for each directory entry in order, its
// own included. Being in the directory and the data area, it is covered by the digest. An
// entry stored as is (packedSize equal to size) is stored whatever its byte says; the packer
// gives such entries, and the table itself, kMethodDeflate.
enum PayloadMethod : uint8_t {
  kMethodDeflate = 0,   // one raw Deflate stream
  kMethodLzma = 1,      // an LZMA stream: properties byte, 32-bit dictionary size, raw LZMA data;
                        // or a chain of such streams' data (payload/lzma.h)
  kMethodLzmaX86 = 2,   // the same, of bytes whose x86 branch targets were made absolute
  kMethodCount = 3,
};

// The name of the export through which the setup finds its payload.
#define QX_PAYLOAD_EXPORT "_qxsoft_data_section"

struct PayloadView {
  const PayloadEntry* directory;
  int32_t entryCount;
  const uint8_t* data;  // the data area
  const uint8_t* end;   // one past the data area's last byte
};

// True when the payload's digest matches the totalSize bytes after it. available is how many
// bytes from payload on are readable; a totalSize claiming more than that does not match.
bool PayloadDigestMatches(const uint8_t* payload, uint32_t available);

// Walks a verified payload's directory: it ends at the first entry whose isLast byte is set.
// False when no entry within totalSize carries the mark, or when a method table does not lie
// whole in the data area or names a method this setup does not know.
bool WalkPayload(const uint8_t* payload, PayloadView& view);

// The entry's data when it lies inside the data area, else null: a stored entry's size bytes,
// or the first byte of a compressed entry's stream (the decoder stops at view.end).
const uint8_t* EntryData(const PayloadView& view, const PayloadEntry& entry);

// The directory's method table when it has one (its first byte is the first entry's), else null.
const uint8_t* MethodTable(const PayloadEntry* directory, int32_t entryCount, const uint8_t* data, const uint8_t* end);

// How the entry at index of a walked directory was compressed: kMethodDeflate unless a method
// table says otherwise. The method table itself is stored (see PayloadMethod).
PayloadMethod EntryMethod(const PayloadEntry* directory, const uint8_t* data, int32_t index);

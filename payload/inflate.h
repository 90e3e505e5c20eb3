// Raw Deflate (RFC 1951) decoder for the payload's entries: the whole output stays in the
// caller's buffer, which is also the history for back-references. Portable.
#pragma once
#include <stdint.h>

enum class InflateStatus {
  Complete,   // the final block was decoded
  Malformed,  // the stream broke a rule of the format, or ran to sourceEnd; decoding stopped
  NoMemory,   // the decoder's working memory could not be had; nothing was written
};

struct InflateResult {
  InflateStatus status;
  int32_t written;  // bytes written into destination
  bool dropped;     // output that did not fit was dropped (literals one by one, copies whole)
};

// Working memory for the three code trees, obtained zero-filled and given back per call.
struct InflateMemory {
  void* (*allocate)(int32_t size);
  void (*release)(void* block);
};

// Decodes the stream at source into the size bytes at destination (already zero-filled),
// never reading at or beyond sourceEnd and never writing outside destination. The file is
// whole only when the status is Complete, written is size and nothing was dropped. A
// reserved block type (3) ends the decode as Malformed, leaving what was written so far.
InflateResult Inflate(uint8_t* destination, const uint8_t* source, const uint8_t* sourceEnd, int32_t size,
                      const InflateMemory& memory);

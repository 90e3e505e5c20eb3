// Raw Deflate (RFC 1951) decoder for the payload's entries, into one buffer of the file's size
// or through a window of bounded size that hands the output on as it goes. Portable.
#pragma once
#include <stdint.h>

enum class InflateStatus {
  Complete,   // the final block was decoded
  Malformed,  // the stream broke a rule of the format, or ran to sourceEnd; decoding stopped
  NoMemory,   // the decoder's working memory could not be had; nothing was written
  Stopped,    // the sink refused the output
};

struct InflateResult {
  InflateStatus status;
  int32_t written;  // bytes written into destination (or handed to the sink)
  bool dropped;     // output that did not fit was dropped (literals one by one, copies whole)
};

// Working memory for the code tables: four blocks, all asked for at the start of a call and
// given back at its end. They need not be zero-filled.
struct InflateMemory {
  void* (*allocate)(int32_t size);
  void (*release)(void* block);
};

// Whether the decoder may copy stored blocks with SSE2, which the caller knows from the system
// (the decoder includes no system header): off until set. The native build copies with its C
// library either way.
void SetWideCopies(bool enabled);

// Decodes the stream at source into the size bytes at destination (already zero-filled),
// never reading at or beyond sourceEnd and never writing outside destination. The file is
// whole only when the status is Complete, written is size and nothing was dropped. A
// reserved block type (3) ends the decode as Malformed, leaving what was written so far.
InflateResult Inflate(uint8_t* destination, const uint8_t* source, const uint8_t* sourceEnd, int32_t size,
                      const InflateMemory& memory);

// Takes the next run of decoded bytes, in order; the bytes are valid only during the call.
// Returning false stops the decode (status Stopped).
struct InflateSink {
  bool (*write)(void* context, const uint8_t* data, int32_t length);
  void* context;
};

// Decodes like Inflate, but keeps only windowSize bytes (at least 64 KiB: the last 32 KiB of
// history plus room for new output) in window, handing the new bytes to sink each time the
// window is full and once more before it returns (in every status, so written is exactly what
// the sink received, the refused run included). size is the file's size: output past it is
// dropped exactly as Inflate drops it (literals one by one, copies whole), and written never
// exceeds size. A window smaller than 64 KiB gives NoMemory. A refusal by the sink, even of the
// last run, gives Stopped.
InflateResult InflateToSink(const InflateSink& sink, uint8_t* window, int32_t windowSize,
                            const uint8_t* source, const uint8_t* sourceEnd, int32_t size,
                            const InflateMemory& memory);

// What a file's copy came to, from the decoder's sink up to the message the user sees.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "payload/inflate.h"

// Why a file was not put in place. Each has its message.
enum class Failure { None, PathTooLong, SourceMissing, NoMemory, Corrupted, NotCreated, NotCopied };

// A failure with the Windows error of the system call that failed (0 when none did).
struct CopyResult {
  Failure failure;
  DWORD error;
  bool Succeeded() const { return failure == Failure::None; }
};

// Writes all size bytes to file. A call that succeeds short of them (Wine does so on a full
// disk, where Windows fails the call) is continued with the rest, so that the call that fails
// gives the message its error. Returns the bytes written; when not all were, result is
// NotCopied with that error.
DWORD WriteWhole(HANDLE file, const uint8_t* bytes, DWORD size, CopyResult& result);

// A decode of size bytes through a sink whose result is written: only a stream that decoded
// to exactly size bytes counts as whole; one the sink stopped failed as the sink says.
CopyResult DecodedResult(const InflateResult& decoded, int32_t size, const CopyResult& written);

/*
 * Turns the outcome of writes and of a decode into one CopyResult: the error WriteWhole records
 * during the sink's writes is carried on by DecodedResult.
 */
#include "install/copy_result.h"

DWORD WriteWhole(HANDLE file, const uint8_t* bytes, DWORD size, CopyResult& result) {
  DWORD total = 0;
  while (total < size) {
    DWORD written = 0;
    if (!WriteFile(file, bytes + total, size - total, &written, nullptr)) {
      result = {Failure::NotCopied, GetLastError()};
      return total;
    }
    // A successful call that writes nothing would otherwise repeat forever.
    if (written == 0) break;
    total += written;
  }
  if (total != size) result.failure = Failure::NotCopied;
  return total;
}

CopyResult DecodedResult(const InflateResult& decoded, int32_t size, const CopyResult& written) {
  Failure failure = Failure::None;
  // Tested first: a stopped decode is not Complete either and would otherwise count as Corrupted.
  if (decoded.status == InflateStatus::Stopped)
    failure = Failure::NotCopied;
  else if (decoded.status == InflateStatus::NoMemory)
    failure = Failure::NoMemory;
  else if (decoded.status != InflateStatus::Complete || decoded.written != size || decoded.dropped)
    failure = Failure::Corrupted;
  return {failure, written.error};
}

#include "core/run_log.h"

#include "core/log_file.h"
#include "support/text.h"

RunMode runMode = RunMode::Interactive;

namespace {
HANDLE logFile;  // null while no log is open: a zero global costs the stub no initialised data
uint64_t bytesWritten = 0;

void Write(const char* text, int32_t length) {
  DWORD written;
  WriteFile(logFile, text, static_cast<DWORD>(length), &written, nullptr);
}

// Two digits, or three for the milliseconds, then the separator.
char* PutNumber(char* out, uint32_t value, int digits, char separator) {
  // Filled from the right with leading zeros: 7 in two digits gives "07". No terminating zero is
  // written.
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out[digits] = separator;
  return out + digits + 1;
}
}  // namespace

namespace {
char logPath[MAX_PATH];  // the file the log goes to: the path asked for, or the name beside it
}  // namespace

bool OpenRunLog(const char* path, bool append) {
  bool beside;
  HANDLE file = OpenLogFile(path, append, logPath, beside);
  if (file == INVALID_HANDLE_VALUE) {
    logPath[0] = 0;
    return false;
  }
  logFile = file;
  if (beside) {
    char asked[MAX_PATH];
    if (GetFullPathNameA(path, sizeof asked, asked, nullptr) >= sizeof asked) asked[0] = 0;
    LogLine("Log: ", asked, " is held by another program or is not a plain file of its own; this run logs to ",
            logPath);
  }
  return true;
}

const char* RunLogPath() { return logPath; }

void CloseRunLog() {
  if (logFile) CloseHandle(logFile);
  logFile = nullptr;
}

bool RunLogOpen() { return logFile != nullptr; }

void LogPieces(const char* const* pieces, int32_t count) {
  if (!logFile) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The stamp fills 24 of these: 5 for the year, 3 for each of five fields, 4 for the
  // milliseconds.
  char stamp[32];
  char* p = PutNumber(stamp, now.wYear, 4, '-');
  p = PutNumber(p, now.wMonth, 2, '-');
  p = PutNumber(p, now.wDay, 2, ' ');
  p = PutNumber(p, now.wHour, 2, ':');
  p = PutNumber(p, now.wMinute, 2, ':');
  p = PutNumber(p, now.wSecond, 2, '.');
  p = PutNumber(p, now.wMilliseconds, 3, ' ');
  Write(stamp, static_cast<int32_t>(p - stamp));
  for (int32_t i = 0; i < count; ++i) {
    // A message's lines go on one line of the log; a CR LF pair becomes one space.
    const char* piece = pieces[i];
    while (*piece) {
      int32_t run = 0;
      while (piece[run] && piece[run] != '\r' && piece[run] != '\n') ++run;
      if (run) Write(piece, run);
      piece += run;
      if (!*piece) break;
      if (piece[0] == '\r' && piece[1] == '\n') ++piece;
      ++piece;
      Write(" ", 1);
    }
  }
  Write("\r\n", 2);
}

void LogNumber(const char* text, uint32_t number) {
  char digits[12];
  UIntToStr(digits, number);
  LogLine(text, digits);
}

void LogFileWritten(const char* path, uint32_t size, DWORD error) {
  char sizeText[12], errorText[12];
  UIntToStr(sizeText, size);
  UIntToStr(errorText, error);
  // A failed write adds nothing to the total.
  if (error == 0) bytesWritten += size;
  LogLine("File ", path, ": ", sizeText, " bytes, ", error ? "failed, Windows error " : "written, Windows error ",
          errorText);
}

// Rounds up: 1 byte gives 1, 1024 give 1, 1025 give 2.
uint32_t KilobytesWritten() { return static_cast<uint32_t>((bytesWritten + 1023) >> 10); }

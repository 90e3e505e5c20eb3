#include "core/run_log.h"

#include "support/path_links.h"
#include "support/text.h"
#include "support/unpredictable.h"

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

// A new file, made by this call: CREATE_NEW fails on any name that exists, a link too.
HANDLE CreateNewFile(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// An existing file opened as itself, kept only when it is a plain file with one name: not a
// link of any kind, nor a hard link that another name shares.
HANDLE OpenPlainFile(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
      !(information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      information.nNumberOfLinks == 1)
    return file;
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

// path with 8 hexadecimal digits before its extension (or at its end): a name nobody could
// have taken first. False when it would not fit.
bool NameBeside(const char* path, char* out) {
  const char* name = FileNamePart(path);
  const char* extension = name + StrLen(name);
  for (const char* p = name; *p; ++p)
    if (*p == '.') extension = p;
  int32_t stem = static_cast<int32_t>(extension - path);
  if (stem + 10 + StrLen(extension) >= MAX_PATH) return false;
  MemCopy(out, path, stem);
  char* digits = out + stem;
  *digits++ = '.';
  uint32_t number = UnpredictableNumber();
  for (int i = 7; i >= 0; --i, number >>= 4) digits[i] = "0123456789abcdef"[number & 15];
  StrCopy(digits + 8, extension);
  return true;
}
}  // namespace

bool OpenRunLog(const char* path, bool append) {
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  // The full form turns a device's name ("NUL", "C:\Temp\con.log") into "\\.\NUL".
  if (!NamedByDriveLetter(path) || length == 0 || length >= sizeof full || !NamedByDriveLetter(full) ||
      PathPassesThroughLink(full))
    return false;
  HANDLE file = append ? OpenPlainFile(full) : INVALID_HANDLE_VALUE;
  if (file != INVALID_HANDLE_VALUE) {
    SetFilePointer(file, 0, nullptr, FILE_END);
  } else {
    file = CreateNewFile(full);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) return false;
    // What stands at the name goes, as itself (a link's target stays as it is): a fresh file
    // takes its place. Not in a run carried on, whose earlier lines that file holds.
    if (file == INVALID_HANDLE_VALUE && !append && DeleteFileA(full)) file = CreateNewFile(full);
  }
  bool beside = false;
  StrCopy(logPath, full);
  for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 4; ++attempt) {
    if (!NameBeside(full, logPath)) break;
    file = CreateNewFile(logPath);
    beside = true;
  }
  if (file == INVALID_HANDLE_VALUE) {
    logPath[0] = 0;
    return false;
  }
  logFile = file;
  if (beside)
    LogLine("Log: ", full, " is held by another program or is not a plain file of its own; this run logs to ",
            logPath);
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
  if (error == 0) bytesWritten += size;
  LogLine("File ", path, ": ", sizeText, " bytes, ", error ? "failed, Windows error " : "written, Windows error ",
          errorText);
}

uint32_t KilobytesWritten() { return static_cast<uint32_t>((bytesWritten + 1023) >> 10); }

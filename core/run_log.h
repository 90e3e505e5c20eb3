// The run's plain-text log: one line per step, each with the local time. Every call is a no-op
// while no log is open, so any part of the setup or the uninstaller may write to it. Passwords
// never reach it.
#pragma once
#include <windows.h>
#include <stdint.h>

// Opens the log at path (core/log_file.h: never through what an ordinary user put at its name
// first); append writes after what the file holds. When the log is a file beside the name,
// its first line says so. False: the path is refused, or nothing can be made there; none is
// open.
bool OpenRunLog(const char* path, bool append = false);
bool RunLogOpen();
// The file the log is written to (or was, once closed): "" before any was opened.
const char* RunLogPath();
// Lets the file go, for another process of the same run to write to it.
void CloseRunLog();

// One line: the pieces one after the other, CR and LF within them turned into spaces.
void LogPieces(const char* const* pieces, int32_t count);
template <typename... Pieces>
void LogLine(Pieces... pieces) {
  const char* list[] = {pieces...};
  LogPieces(list, sizeof...(pieces));
}
// text + the number in unsigned decimal.
void LogNumber(const char* text, uint32_t number);

// A file written by the run: its path, its size and the Windows error (0: written). The sizes
// of those written are added up for the uninstall entry's estimate.
void LogFileWritten(const char* path, uint32_t size, DWORD error);
uint32_t KilobytesWritten();

// The mode of the run, from its command line.
enum class RunMode : uint8_t { Interactive, Passive, Quiet };
extern RunMode runMode;
// Nobody answers questions: a quiet or a passive run.
inline bool Unattended() { return runMode != RunMode::Interactive; }

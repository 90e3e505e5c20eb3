// The run's plain-text log: one line per step, each with the local time. Every call is a no-op
// while no log is open, so any part of the setup or the uninstaller may write to it. Passwords
// never reach it.
#pragma once
#include <windows.h>
#include <stdint.h>

// Creates the log file at path, as a new file: nothing that stands at that name is written
// through. An earlier file there (or a link, of whatever kind) is deleted first, as itself;
// where that cannot be done (held open by another program, a folder), the log is a new file
// beside it, path with 8 hexadecimal digits before its extension, and its first line says
// so. append (the process that carries a run on) writes after what an existing file holds,
// but only into a plain file with one name, opened as itself; any other goes aside likewise.
// False, and none is open: a network or device path (two separators at its start, in its
// spelling or its full form: "\\server\share\", "\\?\", "\\.\", "NUL", "CON"), a path
// that leads through a junction, a symbolic link or a mount point, or a folder where nothing
// can be created.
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

// The file a run's log is written to, opened so that nothing an ordinary user put at its name
// first is written through: no link of any kind, no hard link that another name shares, no
// file of somebody else's.
#pragma once
#include <windows.h>
#include <aclapi.h>

// The log's name when it is free, a new file. When a file stands there, it is used (emptied,
// or written after with append) only as itself: a plain file with one name, not a link (even
// one the system follows regardless, as Wine does: the handle must name the path asked for),
// and, unless append, owned by the administrators, the system or the account the run is
// under. Otherwise, and when the name is held open, the log is a new file beside it: path
// with 8 hexadecimal digits before its extension. The append of the process that carries a
// run on takes the file the one before made, whoever that was.
// out (MAX_PATH bytes) gets the file's path; beside says the second road. INVALID_HANDLE_VALUE:
// a network or device path (two separators at its start, in its spelling or its full form:
// "\\server\share\", "\\?\", "\\.\", and "NUL" or "CON" anywhere), a path that leads through a
// junction, a symbolic link or a mount point, or a folder where nothing can be made.
HANDLE OpenLogFile(const char* path, bool append, char* out, bool& beside);

// The functions of the owner test, looked up when first needed unless a test filled them.
struct LogFileFunctions {
  decltype(&::GetSecurityInfo) GetSecurityInfo;
  decltype(&::GetTokenInformation) GetTokenInformation;
  decltype(&::OpenProcessToken) OpenProcessToken;
  decltype(&::OpenThreadToken) OpenThreadToken;
};
extern LogFileFunctions logFileFunctions;

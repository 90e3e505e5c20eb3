#include "support/path_links.h"

#include <windows.h>

#include "support/text.h"

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the first folder below the root begins: after "C:\", or after "\\server\share\";
// 0 when path has neither root.
int32_t FolderStart(const char* path) {
  if (path[0] && path[1] == ':' && IsSeparator(path[2])) return 3;
  if (!IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
  int32_t separators = 0;
  for (int32_t i = 2; path[i]; ++i) {
    if (IsSeparator(path[i]) && ++separators == 2) return i + 1;
  }
  return 0;
}
}  // namespace

bool PathPassesThroughLink(const char* path) {
  char prefix[MAX_PATH];
  int32_t n = StrLen(path);
  int32_t start = FolderStart(path);
  if (start == 0 || n >= MAX_PATH) return true;
  for (int32_t i = start; i < n; ++i) {
    if (!IsSeparator(path[i]) || IsSeparator(path[i - 1])) continue;
    MemCopy(prefix, path, i);
    prefix[i] = 0;
    DWORD attributes = GetFileAttributesA(prefix);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD error = GetLastError();
      return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;  // absent: nothing below exists
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  }
  return false;
}

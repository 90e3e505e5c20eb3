/*
 * Judges folders by comparing their paths as text, without asking the file system. FolderHolds is
 * the one containment test; the two May functions combine it with IsRootFolder, and Nested asks it
 * in both directions.
 */
#include "setup/folder_nesting.h"

#include "support/text.h"

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a and b are the same folder or one holds the other.
bool Nested(const char* a, const char* b) { return FolderHolds(a, b) || FolderHolds(b, a); }
}  // namespace

bool FolderHolds(const char* folder, const char* inner) {
  int32_t i = 0;
  // A shorter inner ends the loop at its terminator, which matches no character left in folder.
  for (; folder[i]; ++i)
    if (Lower(folder[i]) != Lower(inner[i])) return false;
  return i > 0 && folder[i - 1] == '\\';  // a whole folder: "C:\QX" does not hold "C:\QX Tarv\"
}

bool IsRootFolder(const char* folder) {
  if (folder[0] && folder[1] == ':' && folder[2] == '\\') return folder[3] == 0;
  if (folder[0] != '\\' || folder[1] != '\\') return false;
  int32_t separators = 0;
  // The second separator after the leading pair must be the last character: "\\server\share\" is a
  // root, "\\server\share\x\" is not.
  for (const char* p = folder + 2; *p; ++p)
    if (*p == '\\' && ++separators == 2) return p[1] == 0;
  return false;
}

bool MayCloseProgramFolder(const char* programDir, const char* windowsDir, const char* systemDir) {
  return !IsRootFolder(programDir) && !FolderHolds(programDir, windowsDir) && !FolderHolds(programDir, systemDir);
}

// A data folder inside the program folder passes; only the reverse nesting is refused.
bool MayOpenDataFolder(const char* dataDir, const char* programDir, const char* windowsDir, const char* systemDir) {
  return !IsRootFolder(dataDir) && !FolderHolds(dataDir, programDir) && !Nested(dataDir, windowsDir) &&
         !Nested(dataDir, systemDir);
}

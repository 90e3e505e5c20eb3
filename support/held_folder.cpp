#include "support/held_folder.h"

#include <windows.h>

#include "support/path_links.h"
#include "support/text.h"

namespace {
constexpr int32_t kHeldPathSize = 1024;  // as the install folders' texts

struct FolderIdentity {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
};

HANDLE heldFolder;  // null while nothing is held: a zero global costs no initialised data
FolderIdentity heldIdentity;
char heldPath[kHeldPathSize];

// Listing rights take part in the sharing checks: held without shared deletion, nobody may
// open the folder to delete or rename it.
HANDLE OpenFolderAsItself(const char* path, DWORD access, DWORD share) {
  return CreateFileA(path, access, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// What the handle is, when it is a folder and no link.
bool Identify(HANDLE folder, FolderIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(folder, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
          FILE_ATTRIBUTE_DIRECTORY)
    return false;
  identity.volume = information.dwVolumeSerialNumber;
  identity.indexHigh = information.nFileIndexHigh;
  identity.indexLow = information.nFileIndexLow;
  return true;
}
}  // namespace

bool HoldFolder(const char* path) {
  ReleaseHeldFolder();
  // The 9x family opens no folder as a file, and keeps no access to protect: nothing held.
  if (GetVersion() & 0x80000000) return true;
  if (StrLen(path) >= kHeldPathSize) return false;
  HANDLE folder = OpenFolderAsItself(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (folder == INVALID_HANDLE_VALUE) return false;
  // Looked at while held: a link on the way, or the folder itself a link, shows now.
  if (!Identify(folder, heldIdentity) || PathPassesThroughLink(path)) {
    CloseHandle(folder);
    return false;
  }
  heldFolder = folder;
  StrCopy(heldPath, path);
  return true;
}

bool HeldFolderIsAt(const char* path) {
  if (!heldFolder) return true;
  HANDLE folder = OpenFolderAsItself(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (folder == INVALID_HANDLE_VALUE) return false;
  FolderIdentity identity;
  bool same = Identify(folder, identity) && identity.volume == heldIdentity.volume &&
              identity.indexHigh == heldIdentity.indexHigh && identity.indexLow == heldIdentity.indexLow;
  CloseHandle(folder);
  return same && !PathPassesThroughLink(path);
}

bool MayWriteInto(const char* folder) {
  if (!heldFolder || StrCompareText(folder, heldPath) != 0) return true;
  return HeldFolderIsAt(folder);
}

void ReleaseHeldFolder() {
  if (heldFolder) CloseHandle(heldFolder);
  heldFolder = nullptr;
  heldPath[0] = 0;
}

namespace {
bool IdentifyPath(const char* path, FolderIdentity& identity) {
  HANDLE folder = OpenFolderAsItself(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (folder == INVALID_HANDLE_VALUE) return false;
  bool identified = Identify(folder, identity);
  CloseHandle(folder);
  return identified;
}
}  // namespace

bool SameFolder(const char* a, const char* b) {
  FolderIdentity first, second;
  return IdentifyPath(a, first) && IdentifyPath(b, second) && first.volume == second.volume &&
         first.indexHigh == second.indexHigh && first.indexLow == second.indexLow;
}

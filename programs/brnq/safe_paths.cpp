// Where the removal may act: the system's folders it never touches, the product's folders as
// they were when it started, and the check that a path is safe to remove.
#include "programs/brnq/removal.h"

#include "programs/brnq/removal_rules.h"
#include "support/function_lookup.h"
#include "support/path_links.h"
#include "support/text.h"

namespace {
// A folder of the Shell Folders key, expanded; "" when missing.
void ReadShellFolder(HKEY root, const char* valueName, char* out, DWORD size) {
  out[0] = 0;
  HKEY key;
  if (RegOpenKeyExA(root, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return;
  char value[MAX_PATH];
  DWORD type = 0, length = sizeof value - 1;
  if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &length) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    value[length] = 0;
    DWORD expanded = type == REG_EXPAND_SZ ? ExpandEnvironmentStringsA(value, out, size) : 0;
    if (type == REG_SZ) StrCopy(out, value);
    if (type == REG_EXPAND_SZ && (expanded == 0 || expanded > size)) out[0] = 0;
  }
  RegCloseKey(key);
}
}  // namespace

Removal::Removal(const char* ownPath, RemovalReport& report) : report_(report) {
  StrCopy(ownPath_, "");
  StrAppend(ownPath_, sizeof ownPath_, ownPath);
  UINT length = GetWindowsDirectoryA(windowsDir_, sizeof windowsDir_);
  if (length == 0 || length >= sizeof windowsDir_) StrCopy(windowsDir_, "C:\\WINDOWS");
  length = GetSystemDirectoryA(systemDir_, sizeof systemDir_);
  if (length == 0 || length >= sizeof systemDir_) StrCopy(systemDir_, windowsDir_);
  ReadShellFolder(HKEY_LOCAL_MACHINE, "Common Programs", shellFolders_[0], MAX_PATH);
  ReadShellFolder(HKEY_LOCAL_MACHINE, "Common Desktop", shellFolders_[1], MAX_PATH);
  ReadShellFolder(HKEY_CURRENT_USER, "Programs", shellFolders_[2], MAX_PATH);
  ReadShellFolder(HKEY_CURRENT_USER, "Desktop", shellFolders_[3], MAX_PATH);
  for (int i = 0; i < kShellFolderCount; ++i) shellFolderList_[i] = shellFolders_[i];
}

bool Removal::IsSafePath(const char* path) {
  SystemFolders folders = {windowsDir_, systemDir_, shellFolderList_, kShellFolderCount};
  char root[4] = {path[0], ':', '\\', 0};
  if (CheckRemovablePath(path, GetDriveTypeA(root) == DRIVE_FIXED, folders) != PathVerdict::Removable) return false;
  // The program folder is open to everyone, so a link could be made there that leads elsewhere.
  if (PathPassesThroughLink(path)) return false;
  // The same path in its long form: a short name must not lead into the Windows folder.
  decltype(&::GetLongPathNameA) getLongPathName;
  if (!LookUpFunction(GetModuleHandleA("kernel32.dll"), "GetLongPathNameA", getLongPathName)) return true;
  char longPath[MAX_PATH];
  DWORD length = getLongPathName(path, longPath, sizeof longPath);
  if (length == 0) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;  // nothing there to remove
  }
  return length < sizeof longPath && CheckRemovablePath(longPath, true, folders) == PathVerdict::Removable;
}

void Removal::UseFolders(const char* programFolder, const char* dataFolder, const char* menuFolder) {
  Identify(folders_[kProgram], programFolder, true);
  Identify(folders_[kData], dataFolder, true);
  // The setup makes its Start-menu folder directly inside a Programs folder.
  bool menuInPrograms =
      IsDirectlyInside(menuFolder, shellFolders_[0]) || IsDirectlyInside(menuFolder, shellFolders_[2]);
  Identify(folders_[kMenu], menuInPrograms ? menuFolder : "", true);
  Identify(folders_[kDesktop], shellFolders_[1], false);
  Identify(folders_[kDesktop + 1], shellFolders_[3], false);
}

const char* Removal::ProgramFolder() const {
  const ProductFolder& folder = folders_[kProgram];
  return folder.state == OpenResult::Opened || folder.state == OpenResult::Absent ? folder.path : "";
}

// Reads what the folder is, once, before anything is removed; every file is later checked to
// lie on it. removable: the folder itself is the product's (not a desktop).
void Removal::Identify(ProductFolder& folder, const char* path, bool removable) {
  folder.path[0] = 0;
  folder.state = OpenResult::Absent;
  if (!path[0]) return;
  if (!StrAppend(folder.path, sizeof folder.path - 1, path)) {
    folder.state = OpenResult::Refused;
    return;
  }
  AddBackslash(folder.path);
  bool safe = removable ? IsSafePath(folder.path) : !PathPassesThroughLink(folder.path);
  folder.state = safe ? IdentifyFolder(folder.path, folder.identity) : OpenResult::Refused;
}

Removal::ProductFolder* Removal::FolderOfPlace(ProductPlace place) {
  switch (place) {
    case ProductPlace::ProgramFolder:
      return &folders_[kProgram];
    case ProductPlace::DataFolder:
      return &folders_[kData];
    case ProductPlace::MenuFolder:
      return &folders_[kMenu];
    default:
      return nullptr;
  }
}

Removal::ProductFolder* Removal::ProductFolderNamed(const char* path) {
  const char* desktops[] = {""};
  ProductFolders product = {folders_[kProgram].path, folders_[kData].path, folders_[kMenu].path, desktops, 0};
  return FolderOfPlace(PlaceOfFolder(path, product));
}

Removal::ProductFolder* Removal::FolderOfFile(const char* path) {
  const char* desktops[] = {folders_[kDesktop].path, folders_[kDesktop + 1].path};
  ProductFolders product = {folders_[kProgram].path, folders_[kData].path, folders_[kMenu].path, desktops, 2};
  ProductPlace place = PlaceOfFile(path, product);
  if (place == ProductPlace::Desktop) return &folders_[IsDirectlyInside(path, desktops[0]) ? kDesktop : kDesktop + 1];
  return FolderOfPlace(place);
}

bool Removal::IsOwnFile(const char* path) { return lstrcmpiA(path, ownPath_) == 0; }

#include "programs/brnq/removal.h"

#include <aclapi.h>

#include "integration/service_mapping.h"
#include "programs/brnq/removal_rules.h"
#include "support/path_links.h"
#include "support/temporary_names.h"
#include "support/text.h"

namespace {
constexpr int kStopPolls = 100;  // of 100 ms each: 10 seconds
constexpr DWORD kPollMs = 100;
constexpr int kDeleteTries = 20;  // a program that has just stopped may hold its file a moment
constexpr int kMaxKeyDepth = 32;
constexpr int kMaxKeyListings = 65536;  // subkeys looked at in one key

// The service control functions are looked up: the 9x family has none.
struct ServiceFunctions {
  decltype(&OpenSCManagerA) openSCManager;
  decltype(&OpenServiceA) openService;
  decltype(&QueryServiceConfigA) queryServiceConfig;
  decltype(&QueryServiceStatus) queryServiceStatus;
  decltype(&ControlService) controlService;
  decltype(&DeleteService) deleteService;
  decltype(&CloseServiceHandle) closeServiceHandle;
};

template <typename Function>
bool Look(HMODULE library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(GetProcAddress(library, name));
  return function != nullptr;
}

bool LoadServiceFunctions(ServiceFunctions& f) {
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  return advapi && Look(advapi, "OpenSCManagerA", f.openSCManager) && Look(advapi, "OpenServiceA", f.openService) &&
         Look(advapi, "QueryServiceConfigA", f.queryServiceConfig) &&
         Look(advapi, "QueryServiceStatus", f.queryServiceStatus) && Look(advapi, "ControlService", f.controlService) &&
         Look(advapi, "DeleteService", f.deleteService) && Look(advapi, "CloseServiceHandle", f.closeServiceHandle);
}

bool UsesGlobalNames() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5;
}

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

void WithoutTrailingBackslash(char* out, const char* path, int32_t size) {
  out[0] = 0;
  if (!StrAppend(out, size, path)) return;
  int32_t n = StrLen(out);
  while (n > 3 && out[n - 1] == '\\') out[--n] = 0;
}

// Whether the key is a registry link. A link is opened as itself, never followed: the maker's
// key is open to everyone, and a link made there must not lead the removal elsewhere.
bool IsLinkKey(HKEY key) {
  DWORD type = 0;
  return RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
         type == REG_LINK;
}
}  // namespace

bool DeleteKeyTree(HKEY parent, const char* name) {
  struct Walk {
    // listed: name came from the parent's enumeration, so the key exists; when it cannot be
    // opened by that name (a name outside the code page reads as "?"), it cannot be deleted.
    static bool Delete(HKEY parent, const char* name, int depth, bool listed) {
      if (depth > kMaxKeyDepth) return false;
      HKEY key;
      LONG opened = RegOpenKeyExA(parent, name, REG_OPTION_OPEN_LINK, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &key);
      if (opened == ERROR_FILE_NOT_FOUND) return !listed;
      if (opened != ERROR_SUCCESS) return false;
      if (IsLinkKey(key)) {  // left alone: neither it nor where it leads is the product's
        RegCloseKey(key);
        return false;
      }
      // A child that is gone makes room for the next one at the same index; one that stays is
      // stepped over. The listing is bounded too, against children made while it runs.
      char child[256];
      bool allGone = true;
      DWORD index = 0;
      for (int listings = 0; listings < kMaxKeyListings; ++listings) {
        DWORD length = sizeof child;
        LONG read = RegEnumKeyExA(key, index, child, &length, nullptr, nullptr, nullptr, nullptr);
        if (read == ERROR_NO_MORE_ITEMS) break;
        if (read == ERROR_SUCCESS && Delete(key, child, depth + 1, true)) continue;
        allGone = false;
        if (read != ERROR_SUCCESS && read != ERROR_MORE_DATA) break;  // a name too long is stepped over
        ++index;
      }
      RegCloseKey(key);
      if (!allGone) return false;
      LONG deleted = RegDeleteKeyA(parent, name);
      return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
    }
  };
  return Walk::Delete(parent, name, 0, false);
}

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
  using GetLongPathNameFunction = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
  auto getLongPathName =
      reinterpret_cast<GetLongPathNameFunction>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetLongPathNameA"));
  char longPath[MAX_PATH];
  if (!getLongPathName) return true;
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

void Removal::Fail(const char* item, const char* detail) {
  report_.failed.Add(item, detail);
  report_.incomplete = true;
}

void Removal::Refuse(const char* item) { report_.failed.Add(item, " (not safe to remove)"); }

void Removal::RemoveAtRestart(const char* path) {
  if (MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
    report_.restartNeeded = true;
  else
    Fail(path);
}

void Removal::Finish() {
  if (report_.incomplete) return;
  if (ownFileRecorded_) RemoveAtRestart(ownPath_);
  if (folderOfOwnFile_[0]) RemoveAtRestart(folderOfOwnFile_);  // after the file: it is empty by then
}

namespace {
// Whether the kernel object's owner is Administrators (S-1-5-32-544) or the system (S-1-5-18),
// as the service makes its block; true where the system keeps no owners (the 9x family).
bool MadeByAdministrators(HANDLE object) {
  using GetSecurityInfoFunction = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*,
                                                 PACL*, PSECURITY_DESCRIPTOR*);
  if (GetVersion() >= 0x80000000) return true;  // the 9x family
  auto getSecurityInfo = reinterpret_cast<GetSecurityInfoFunction>(
      GetProcAddress(GetModuleHandleA("advapi32.dll"), "GetSecurityInfo"));
  if (!getSecurityInfo) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (getSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  static const BYTE administrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
  static const BYTE system[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  const BYTE* sid = static_cast<const BYTE*>(owner);
  bool made = sid && ((sid[1] == 2 && MemEqual(sid, administrators, sizeof administrators)) ||
                      (sid[1] == 1 && MemEqual(sid, system, sizeof system)));
  LocalFree(descriptor);
  return made;
}
}  // namespace

void Removal::StopThroughBlock(const char* serviceName) {
  char name[256];
  StrCopy(name, UsesGlobalNames() ? QX_SERVICE_MAPPING_GLOBAL : "");
  if (!StrAppend(name, sizeof name, serviceName) || !StrAppend(name, sizeof name, QX_SERVICE_MAPPING_SUFFIX)) return;
  HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE | READ_CONTROL, FALSE, name);
  if (!mapping) return;  // not running
  if (!MadeByAdministrators(mapping)) {  // somebody else's block under the service's name
    CloseHandle(mapping);
    return;
  }
  auto* block = static_cast<ServiceMapping*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(ServiceMapping)));
  if (block) {
    volatile ServiceMapping* shared = block;
    int polls = 0;
    while (!shared->serviceTitle[0] && polls++ < kStopPolls) Sleep(kPollMs);  // a service just starting
    shared->keepRunning = 0;
    while (!shared->stopped && polls++ < kStopPolls) Sleep(kPollMs);
    if (!shared->stopped) {
      char title[sizeof block->serviceTitle + 1];
      MemCopy(title, block->serviceTitle, sizeof block->serviceTitle);
      title[sizeof block->serviceTitle] = 0;  // the block's text need not end in a zero
      Fail(title, " (the service did not stop within 10 seconds)");
    }
    UnmapViewOfFile(block);
  }
  CloseHandle(mapping);
}

void Removal::RemoveService(const char* serviceName) {
  const char* programFolder = ProgramFolder();
  ServiceFunctions f;
  if (!LoadServiceFunctions(f)) return;  // no service manager: no service either
  SC_HANDLE manager = f.openSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) {
    Fail("the service ", serviceName);
    return;
  }
  SC_HANDLE service =
      f.openService(manager, serviceName, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_STOP | DELETE);
  if (!service) {
    if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) Fail("the service ", serviceName);
    f.closeServiceHandle(manager);
    return;
  }
  alignas(QUERY_SERVICE_CONFIGA) BYTE buffer[8192];
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
  DWORD needed = 0;
  bool ours = f.queryServiceConfig(service, config, sizeof buffer, &needed) && config->lpBinaryPathName &&
              IsProductProgram(config->lpBinaryPathName, programFolder, serviceName);
  if (!ours) {
    report_.failed.Add(serviceName, " (a service whose program is not in the product's folder)");
  } else {
    SERVICE_STATUS status = {};
    if (f.queryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED)
      f.controlService(service, SERVICE_CONTROL_STOP, &status);
    for (int polls = 0;
         polls < kStopPolls && f.queryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED;
         ++polls)
      Sleep(kPollMs);
    if (!f.deleteService(service) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
      Fail("the service ", serviceName);
  }
  f.closeServiceHandle(service);
  f.closeServiceHandle(manager);
}

void Removal::RemoveValue(const char* name, const char* valuePath) {
  int keyLength = 0;
  char keyPath[512];
  if (CheckRecordedValue(name, valuePath, &keyLength) != KeyVerdict::Removable ||
      keyLength >= static_cast<int>(sizeof keyPath)) {
    Refuse(valuePath);
    return;
  }
  MemCopy(keyPath, valuePath, keyLength);
  keyPath[keyLength] = 0;
  const char* valueName = valuePath + keyLength + 1;
  HKEY key;
  LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return;
  if (opened != ERROR_SUCCESS) {
    Fail("HKEY_LOCAL_MACHINE\\", valuePath);
    return;
  }
  // Only the value the setup wrote: the command that starts the product's program.
  char command[MAX_PATH + 8];
  DWORD type = 0, length = sizeof command - 1;
  LONG read = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(command), &length);
  command[read == ERROR_SUCCESS ? length : 0] = 0;
  LONG deleted = ERROR_SUCCESS;
  if (read == ERROR_SUCCESS && type == REG_SZ && IsProductProgram(command, ProgramFolder(), valueName))
    deleted = RegDeleteValueA(key, valueName);
  else if (read != ERROR_FILE_NOT_FOUND)
    Refuse(valuePath);
  RegCloseKey(key);
  if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) Fail("HKEY_LOCAL_MACHINE\\", valuePath);
}

void Removal::RemoveKey(const char* name, const char* keyPath) {
  if (CheckRecordedKey(name, keyPath) != KeyVerdict::Removable) {
    Refuse(keyPath);
    return;
  }
  if (!DeleteKeyTree(HKEY_LOCAL_MACHINE, keyPath)) Fail("HKEY_LOCAL_MACHINE\\", keyPath);
}

void Removal::RemoveFile(const char* path) {
  ProductFolder* folder = FolderOfFile(path);
  if (!folder || folder->state == OpenResult::Refused || !IsSafePath(path)) {
    Refuse(path);
    return;
  }
  if (folder->state == OpenResult::Absent) return;  // and so is everything in it
  if (folder->state != OpenResult::Opened) {
    Fail(path, " (its folder could not be checked)");
    return;
  }
  if (IsOwnFile(path)) {
    ownFileRecorded_ = true;  // the running uninstaller: see Finish
    return;
  }
  FileObject file;
  for (int tries = 1;; ++tries) {
    OpenResult opened = file.Open(path, false, DELETE | FILE_READ_ATTRIBUTES);
    bool inUse = opened == OpenResult::InUse;
    if (inUse) opened = file.Open(path, false, FILE_READ_ATTRIBUTES);  // enough for the checks
    if (opened == OpenResult::Absent) return;
    if (opened != OpenResult::Opened) {
      Fail(path);
      return;
    }
    // What was opened: a plain file on the volume of its folder, which is still the folder read
    // at the start, on a path through no link.
    if (!file.IsPlainFile() || !file.IsOnVolumeOf(folder->identity) || !StillNames(folder->path, folder->identity) ||
        PathPassesThroughLink(path)) {
      Refuse(path);
      return;
    }
    DWORD error = ERROR_SHARING_VIOLATION;
    if (!inUse && file.Delete(path, error)) return;
    file.Close();
    // A program that has just stopped may hold its file a moment longer.
    if ((error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) && tries < kDeleteTries) {
      Sleep(kPollMs);
      continue;
    }
    // Only the product's own file in the program folder, which only administrators may change,
    // is left to the restart: the path is then followed again without these checks.
    if (error == ERROR_SHARING_VIOLATION && folder == &folders_[kProgram])
      RemoveAtRestart(path);
    else
      Fail(path, error == ERROR_SHARING_VIOLATION ? " (in use)" : "");
    return;
  }
}

void Removal::RemoveFolder(const char* path) {
  ProductFolder* known = ProductFolderNamed(path);
  if (!known || known->state == OpenResult::Refused) {
    Refuse(path);
    return;
  }
  if (known->state == OpenResult::Absent) return;
  if (known->state != OpenResult::Opened) {
    Fail(path, " (could not be checked)");
    return;
  }
  if (known == &folders_[kProgram]) RemoveTemporaryLeftovers(known->path);
  char folder[MAX_PATH];
  WithoutTrailingBackslash(folder, known->path, sizeof folder);
  FileObject object;
  OpenResult opened = object.Open(folder, true, DELETE | FILE_READ_ATTRIBUTES);
  if (opened == OpenResult::Absent) return;
  if (opened == OpenResult::Opened) {
    if (!object.IsPlainFolder() || !object.Is(known->identity) || PathPassesThroughLink(known->path)) {
      Refuse(path);
      return;
    }
    DWORD error = 0;
    if (object.Delete(folder, error)) return;
  } else if (opened != OpenResult::InUse) {  // a folder in use (a program's current folder) is looked into
    Fail(path);
    return;
  }

  // Not empty: only the uninstaller itself may be what is left, and then both go at restart.
  char pattern[MAX_PATH + 4];
  StrCopy(pattern, folder);
  if (!StrAppend(pattern, sizeof pattern, "\\*")) {
    report_.keptFolders.Add(path);
    return;
  }
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern, &entry);
  bool onlyOwnFile = search != INVALID_HANDLE_VALUE, sawOwnFile = false;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!lstrcmpA(entry.cFileName, ".") || !lstrcmpA(entry.cFileName, "..")) continue;
      char entryPath[MAX_PATH + 4];
      StrCopy(entryPath, folder);
      bool own = StrAppend(entryPath, sizeof entryPath, "\\") &&
                 StrAppend(entryPath, sizeof entryPath, entry.cFileName) && IsOwnFile(entryPath);
      sawOwnFile |= own;
      onlyOwnFile &= own;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  if (onlyOwnFile && sawOwnFile && ownFileRecorded_)
    StrCopy(folderOfOwnFile_, folder);  // see Finish
  else
    report_.keptFolders.Add(path);
}

void Removal::RemoveTemporaryLeftovers(const char* folder) {
  char path[MAX_PATH + kTemporaryNameSize];
  if (!StrJoin(path, MAX_PATH, folder, "~qx*.tmp", nullptr)) return;
  char* name = path + StrLen(folder);
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(path, &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || !IsTemporaryName(entry.cFileName)) continue;
    StrCopy(name, entry.cFileName);  // shorter than kTemporaryNameSize
    RemoveFile(path);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

#include "integration/shortcuts.h"

#include <objbase.h>
#include <shlobj.h>

#include "core/registry.h"
#include "support/shell_functions.h"
#include "support/text.h"
#include "support/windows_support.h"

namespace {
const char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr int32_t kFolderSize = 512;
constexpr DWORD kValueLimit = 511;
constexpr int32_t kLinkPathSize = 1024;

// The shell link object and the two interfaces it is used through; spelled out here so that
// the setup needs no GUID library.
constexpr GUID kClsidShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The folder text of a value read from the key, expanded when it is REG_EXPAND_SZ; false when
// it would leave no room in out's 512 bytes for the trailing backslash.
bool FolderFromValue(DWORD type, const char* value, char* out) {
  char expanded[kFolderSize];
  if (type == REG_EXPAND_SZ) {
    DWORD needed = ExpandEnvironmentStringsA(value, expanded, kFolderSize);
    if (needed == 0 || needed > static_cast<DWORD>(kFolderSize)) return false;
    value = expanded;
  }
  if (StrLen(value) > kFolderSize - 2) return false;
  StrCopy(out, value);
  return true;
}
}  // namespace

void ReadShellFolder(HKEY root, const char* valueName, char* out) {
  out[0] = 0;
  HKEY key;
  // Asked with full access: an all-users key that the user may not change is not used.
  if (RegOpenKeyExA(root, kShellFoldersKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  char value[kFolderSize];
  DWORD type = 0;
  DWORD size = kValueLimit;
  LONG result = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return;
  value[size] = 0;  // a value stored without its zero ends here
  if (!FolderFromValue(type, value, out)) {
    out[0] = 0;
    return;
  }
  // An empty value names no folder (with a backslash it would name the drive's root).
  if (out[0]) AddBackslash(out);
}

void GetShellFolder(const char* folderName, char* out) {
  char commonName[64];
  StrCopy(commonName, "Common ");
  out[0] = 0;
  if (StrAppend(commonName, sizeof commonName, folderName)) ReadShellFolder(HKEY_LOCAL_MACHINE, commonName, out);
  if (!out[0]) ReadShellFolder(HKEY_CURRENT_USER, folderName, out);
}

void CreateShortcut(const char* target, const char* arguments, const char* name, const char* folder,
                    const char* kind) {
  // A path that would not fit is refused: no file, no record.
  char path[kLinkPathSize];
  StrCopy(path, folder);
  if (!StrAppend(path, kLinkPathSize, name) || !StrAppend(path, kLinkPathSize, ".lnk")) return;
  // Without a folder the file goes into the current directory: recorded with its full path,
  // by which it can be found again.
  if (!folder[0]) {
    char relative[kLinkPathSize];
    StrCopy(relative, path);
    DWORD length = GetFullPathNameA(relative, kLinkPathSize, path, nullptr);
    if (length == 0 || length >= static_cast<DWORD>(kLinkPathSize)) return;
  }

  IShellLinkA* link = nullptr;
  if (!LoadShellFunctions()) return;
  if (FAILED(shellFunctions.coCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, kIidShellLinkA,
                                             reinterpret_cast<void**>(&link))))
    return;
  link->SetPath(target);
  if (arguments) link->SetArguments(arguments);
  link->SetDescription(name);
  link->SetShowCmd(SW_SHOW);

  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(kIidPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t widePath[kLinkPathSize];
    AnsiToWide(widePath, path);
    file->Save(widePath, TRUE);
    file->Release();
    // Recorded whether or not the save succeeded.
    RecordInstalled(Files, kind, path);
  }
  link->Release();
}

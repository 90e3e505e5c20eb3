#include "integration/shortcuts.h"

#include <objbase.h>
#include <shlobj.h>

#include "core/install_journal.h"
#include "core/registry.h"
#include "support/shell_functions.h"
#include "support/text.h"
#include "support/windows_support.h"

namespace {
const char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr int32_t kFolderSize = 512;
constexpr int32_t kLinkPathSize = 1024;

// The shell link object and the two interfaces it is used through; spelled out here so that
// the setup needs no GUID library.
constexpr GUID kClsidShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The folder text of a value read from the key into folder, expanded in place when it is
// REG_EXPAND_SZ; false when it would leave no room in folder's 512 bytes for the trailing
// backslash.
bool SettleFolderValue(DWORD type, char* folder) {
  if (type == REG_EXPAND_SZ) {
    char expanded[kFolderSize];
    DWORD needed = ExpandEnvironmentStringsA(folder, expanded, kFolderSize);
    if (needed == 0 || needed > static_cast<DWORD>(kFolderSize)) return false;
    StrCopy(folder, expanded);
  }
  return StrLen(folder) <= kFolderSize - 2;
}
}  // namespace

void ReadShellFolder(HKEY root, const char* valueName, char* out) {
  out[0] = 0;
  DWORD type = 0;
  // Asked with full access: an all-users key that the user may not change is not used.
  if (!ReadRegistryText(root, kShellFoldersKey, KEY_ALL_ACCESS, valueName, out, &type) ||
      !SettleFolderValue(type, out)) {
    out[0] = 0;
    return;
  }
  // An empty value names no folder (with a backslash it would name the drive's root).
  if (out[0]) AddBackslash(out);
}

void GetShellFolder(const char* folderName, char* out) {
  char commonName[64];
  out[0] = 0;
  if (StrJoin(commonName, sizeof commonName, "Common ", folderName, nullptr))
    ReadShellFolder(HKEY_LOCAL_MACHINE, commonName, out);
  if (!out[0]) ReadShellFolder(HKEY_CURRENT_USER, folderName, out);
}

DWORD CreateShortcut(const char* target, const char* arguments, const char* name, const char* folder,
                     const char* kind) {
  // A path that would not fit is refused: no file, no record.
  char path[kLinkPathSize];
  if (!StrJoin(path, kLinkPathSize, folder, name, ".lnk", nullptr)) return ERROR_FILENAME_EXCED_RANGE;
  // Without a folder the file goes into the current directory: recorded with its full path,
  // by which it can be found again.
  if (!folder[0]) {
    char relative[kLinkPathSize];
    StrCopy(relative, path);
    DWORD length = GetFullPathNameA(relative, kLinkPathSize, path, nullptr);
    if (length == 0 || length >= static_cast<DWORD>(kLinkPathSize)) return ERROR_FILENAME_EXCED_RANGE;
  }

  // A folder of that name is somebody's, not an earlier shortcut to set aside: the file cannot
  // be written there, as the system says of a folder opened for writing.
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_ACCESS_DENIED;

  void* created = nullptr;  // the link, once made; copied out so that it is kept in a register
  if (!LoadShellFunctions()) return ERROR_SUCCESS;
  if (FAILED(shellFunctions.CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, kIidShellLinkA, &created)))
    return ERROR_SUCCESS;
  IShellLinkA* link = static_cast<IShellLinkA*>(created);
  link->SetPath(target);
  if (arguments) link->SetArguments(arguments);
  link->SetDescription(name);
  link->SetShowCmd(SW_SHOW);

  IPersistFile* file = nullptr;
  DWORD error = ERROR_SUCCESS;
  if (SetAsideForReplacement(path, error) &&
      SUCCEEDED(link->QueryInterface(kIidPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t widePath[kLinkPathSize];
    AnsiToWide(widePath, path);
    HRESULT saved = file->Save(widePath, TRUE);
    file->Release();
    // A refusal of the file system comes back as its Windows error.
    if (FAILED(saved))
      error = HRESULT_FACILITY(saved) == FACILITY_WIN32 ? HRESULT_CODE(saved) : static_cast<DWORD>(saved);
    else
      RecordInstalled(Files, kind, path);
  }
  link->Release();
  return error;
}

#include "integration/setup_folder.h"

#include <windows.h>

#include "core/maker.h"
#include "core/run_log.h"
#include "privileges/folder_security.h"
#include "privileges/security_functions.h"
#include "privileges/system_version.h"
#include "support/path_links.h"
#include "support/text.h"
#include "support/unpredictable.h"

namespace {
// The common application data folder + "\QX Software Setup\"; false when there is none.
bool SetupFolderPath(char* out) {
  out[0] = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  char value[MAX_PATH];
  DWORD type = 0, length = sizeof value - 1;
  bool read = RegQueryValueExA(key, "Common AppData", nullptr, &type, reinterpret_cast<BYTE*>(value), &length) ==
                  ERROR_SUCCESS &&
              type == REG_SZ && length > 0;
  RegCloseKey(key);
  if (!read) return false;
  value[length] = 0;
  AddBackslash(value);
  return StrJoin(out, MAX_PATH, value, QX_MAKER_NAME " Setup\\", nullptr) && NamedByDriveLetter(out);
}
}  // namespace

namespace {
// A folder that an ordinary user made first under the setup folder's name (or opened up), set
// aside under a name of its own with whatever is in it, for the setup to make its own in its
// place. False when it cannot be moved (on Windows: a file in it is held open).
bool SetAside(const char* folder) {
  char path[MAX_PATH], aside[MAX_PATH + 16];
  StrCopy(path, folder);
  path[StrLen(path) - 1] = 0;  // without its backslash
  StrCopy(aside, path);
  StrCat(aside, ".");
  UnpredictableDigits(StrEnd(aside));
  if (!MoveFileA(path, aside)) return false;
  LogLine("Setup folder: ", path, " was not closed to users; it is now ", aside);
  return true;
}
}  // namespace

bool PrepareSetupFolder(char* out) {
  if (!IsWindowsNT() || !SetupFolderPath(out)) {  // the 9x family: nothing is closed there
    out[0] = 0;
    return false;
  }
  if (!securityFunctionsAvailable) LoadSecurityFunctions();  // the uninstaller's first use
  bool usable = false;
  if (securityFunctionsAvailable && !PathPassesThroughLink(out)) {
    FolderCreation creation = CreateProtectedFolder(out);
    if (creation == FolderCreation::Existed && !FolderClosedToUsers(out) && SetAside(out))
      creation = CreateProtectedFolder(out);
    usable = creation == FolderCreation::Created || (creation == FolderCreation::Existed && FolderClosedToUsers(out));
  }
  // Looked at again once it is there: a folder swapped for a link meanwhile is not used.
  if (!usable || PathPassesThroughLink(out)) out[0] = 0;
  return out[0] != 0;
}

ProductLock TakeProductLockInSetupFolder(const char* registryName) {
  ProductLock taken = ProductLock::FolderGone;
  char folder[MAX_PATH] = "";
  for (int attempt = 0; taken == ProductLock::FolderGone && attempt < 10; ++attempt) {
    PrepareSetupFolder(folder);
    UseProductLockFolder(folder);
    taken = TakeProductLock(registryName);
  }
  if (taken == ProductLock::FolderGone) {
    folder[0] = 0;
    UseProductLockFolder(folder);
    taken = TakeProductLock(registryName);
  }
  if (!folder[0] && IsWindowsNT()) LogLine("Lock: no setup folder closed to users can be used; the mutex stands in");
  return taken;
}

void RemoveEmptySetupFolder() {
  char folder[MAX_PATH];
  if (IsWindowsNT() && SetupFolderPath(folder) && !PathPassesThroughLink(folder))
    RemoveDirectoryA(folder);  // refused while anything is in it
}

#include "integration/setup_folder.h"

#include <windows.h>

#include "core/maker.h"
#include "privileges/folder_security.h"
#include "privileges/security_functions.h"
#include "privileges/system_version.h"
#include "support/path_links.h"
#include "support/text.h"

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

bool PrepareSetupFolder(char* out) {
  if (!IsWindowsNT() || !SetupFolderPath(out)) {  // the 9x family: nothing is closed there
    out[0] = 0;
    return false;
  }
  if (!securityFunctionsAvailable) LoadSecurityFunctions();  // the uninstaller's first use
  bool usable = false;
  if (securityFunctionsAvailable && !PathPassesThroughLink(out)) {
    FolderCreation creation = CreateProtectedFolder(out);
    usable = creation == FolderCreation::Created || (creation == FolderCreation::Existed && FolderClosedToUsers(out));
  }
  // Looked at again once it is there: a folder swapped for a link meanwhile is not used.
  if (!usable || PathPassesThroughLink(out)) out[0] = 0;
  return out[0] != 0;
}

ProductLock TakeProductLockInSetupFolder(const char* registryName) {
  ProductLock taken = ProductLock::FolderGone;
  for (int attempt = 0; taken == ProductLock::FolderGone && attempt < 10; ++attempt) {
    char folder[MAX_PATH];
    PrepareSetupFolder(folder);
    UseProductLockFolder(folder);
    taken = TakeProductLock(registryName);
  }
  if (taken != ProductLock::FolderGone) return taken;
  UseProductLockFolder("");
  return TakeProductLock(registryName);
}

void RemoveEmptySetupFolder() {
  char folder[MAX_PATH];
  if (IsWindowsNT() && SetupFolderPath(folder) && !PathPassesThroughLink(folder))
    RemoveDirectoryA(folder);  // refused while anything is in it
}

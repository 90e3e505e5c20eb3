#include "privileges/system_version.h"

#include <windows.h>

namespace {
// Asked of the system on first use only.
bool versionRead;
OSVERSIONINFOA versionInfo;
bool isNT;

void ReadVersion() {
  if (versionRead) return;
  versionRead = true;
  isNT = false;
  versionInfo.dwOSVersionInfoSize = sizeof versionInfo;
  // A failed query leaves the record zero: a non-NT system of version 0.0.
  GetVersionExA(&versionInfo);
  // Platform ids 0 (Win32s) and 1 (the 9x family) are the only ones that are not NT.
  isNT = versionInfo.dwPlatformId != VER_PLATFORM_WIN32s && versionInfo.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS;
}
}  // namespace

static_assert(sizeof(OSVERSIONINFOA) == 148, "the version record the system expects");

bool IsWindowsNT() {
  ReadVersion();
  return isNT;
}

uint32_t WindowsMajorVersion() {
  ReadVersion();
  return versionInfo.dwMajorVersion;
}

uint32_t WindowsMinorVersion() {
  ReadVersion();
  return versionInfo.dwMinorVersion;
}

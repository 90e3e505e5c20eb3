#include "core/product_lock.h"

#include <windows.h>

#include "core/maker.h"
#include "support/text.h"

void ProductMutexName(const char* registryName, bool global, char* out) {
  StrCopy(out, global ? "Global\\" QX_MAKER_NAME " Setup " : QX_MAKER_NAME " Setup ");
  char* name = StrEnd(out);
  StrAppend(out, kProductMutexNameSize, registryName);
  for (; *name; ++name)
    if (*name == '\\') *name = '_';
}

namespace {
HANDLE heldLock;  // the lock file or the mutex; null while this process holds none
char lockFolder[MAX_PATH];

bool TakeMutex(const char* registryName) {
  char name[kProductMutexNameSize];
  ProductMutexName(registryName, true, name);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  // Systems before the terminal services know no namespaces.
  if (!mutex && GetLastError() != ERROR_ACCESS_DENIED) {
    ProductMutexName(registryName, false, name);
    mutex = CreateMutexA(nullptr, FALSE, name);
  }
  // A mutex that another account's process created may not be opened: it is held all the same.
  if (!mutex) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  heldLock = mutex;  // open until the process ends, or lets it go
  return true;
}
}  // namespace

void UseProductLockFolder(const char* folder) {
  lockFolder[0] = 0;
  StrAppend(lockFolder, sizeof lockFolder, folder);
}

ProductLock TakeProductLock(const char* registryName) {
  char path[MAX_PATH];
  if (lockFolder[0] && StrJoin(path, sizeof path, lockFolder, registryName, ".lock", nullptr)) {
    for (char* p = path + StrLen(lockFolder); *p; ++p)
      if (*p == '\\') *p = '_';
    for (int attempt = 0; attempt < 25; ++attempt) {
      // No sharing at all: every other opener fails until this handle closes, whoever it is.
      HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        heldLock = file;
        return ProductLock::Taken;
      }
      DWORD error = GetLastError();
      if (error == ERROR_SHARING_VIOLATION) return ProductLock::Held;
      if (error == ERROR_PATH_NOT_FOUND) return ProductLock::FolderGone;
      // Refused: the file of a run that has just ended, deleted once its last handle is gone,
      // for a moment; for good, to a process that is no administrator (yet).
      if (error != ERROR_ACCESS_DENIED) break;
      Sleep(20);
    }
  }
  return TakeMutex(registryName) ? ProductLock::Taken : ProductLock::Held;
}

void ReleaseProductLock() {
  if (heldLock) CloseHandle(heldLock);
  heldLock = nullptr;
}

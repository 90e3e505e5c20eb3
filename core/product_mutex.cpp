#include "core/product_mutex.h"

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
HANDLE heldMutex;  // null while this process holds none
}  // namespace

bool TakeProductMutex(const char* registryName) {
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
  heldMutex = mutex;  // open until the process ends, or lets it go
  return true;
}

void ReleaseProductMutex() {
  if (heldMutex) CloseHandle(heldMutex);
  heldMutex = nullptr;
}

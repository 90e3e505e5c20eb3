#include "support/shell_functions.h"

#include "support/function_lookup.h"
#include "support/windows_support.h"

ShellFunctions shellFunctions;

namespace {
bool tried;
bool available;
}  // namespace

bool LoadShellFunctions() {
  if (tried) return available;
  tried = true;
  HMODULE ole = LoadSystemLibrary("ole32.dll");
  HMODULE shell = LoadSystemLibrary("shell32.dll");
  if (!ole || !shell) return false;
  ShellFunctions& t = shellFunctions;
  bool all = true;
  all &= QX_LOOK_UP(ole, t, CoInitialize);
  all &= QX_LOOK_UP(ole, t, CoUninitialize);
  all &= QX_LOOK_UP(ole, t, CoCreateInstance);
  all &= QX_LOOK_UP(ole, t, CoGetMalloc);
  all &= QX_LOOK_UP(shell, t, SHBrowseForFolderA);
  all &= QX_LOOK_UP(shell, t, SHGetPathFromIDListA);
  available = all;
  return available;
}

#include "support/shell_functions.h"

#include "support/windows_support.h"

ShellFunctions shellFunctions;

namespace {
bool tried;
bool available;

template <typename Function>
bool Find(HMODULE library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(GetProcAddress(library, name));
  return function != nullptr;
}
}  // namespace

bool LoadShellFunctions() {
  if (tried) return available;
  tried = true;
  HMODULE ole = LoadSystemLibrary("ole32.dll");
  HMODULE shell = LoadSystemLibrary("shell32.dll");
  if (!ole || !shell) return false;
  ShellFunctions& f = shellFunctions;
  available = Find(ole, "CoInitialize", f.coInitialize) && Find(ole, "CoUninitialize", f.coUninitialize) &&
              Find(ole, "CoCreateInstance", f.coCreateInstance) && Find(ole, "CoGetMalloc", f.coGetMalloc) &&
              Find(shell, "SHBrowseForFolderA", f.shBrowseForFolder) &&
              Find(shell, "SHGetPathFromIDListA", f.shGetPathFromIDList);
  return available;
}

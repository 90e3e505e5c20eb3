/*
 * Fills one shared table of COM and shell function pointers on the first call, then answers later
 * calls from a remembered result.
 */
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
  // Set before the loads, so a failed first attempt is final: later calls return false without
  // loading again.
  tried = true;
  HMODULE ole = LoadSystemLibrary("ole32.dll");
  HMODULE shell = LoadSystemLibrary("shell32.dll");
  if (!ole || !shell) return false;
  ShellFunctions& t = shellFunctions;
  bool all = LookUpGroup(ole, {QX_FUNCTION(t, CoInitialize), QX_FUNCTION(t, CoUninitialize),
                               QX_FUNCTION(t, CoCreateInstance), QX_FUNCTION(t, CoGetMalloc)}) &
             LookUpGroup(shell, {QX_FUNCTION(t, SHBrowseForFolderA), QX_FUNCTION(t, SHGetPathFromIDListA)});
  available = all;
  return available;
}

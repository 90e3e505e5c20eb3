/*
 * Fills the shared table of shell and COM pointers on the first call and keeps the outcome, so
 * later calls return the same answer without loading again.
 */
#include "support/shell_functions.h"

#include "support/windows_support.h"

ShellFunctions shellFunctions;

namespace {
bool tried;
bool available;
static_assert(sizeof(ShellFunctions) == 6 * sizeof(FARPROC), "four from ole32, two from shell32");
}  // namespace

bool LoadShellFunctions() {
  if (tried) return available;
  tried = true;
  HMODULE ole = LoadSystemLibrary("ole32.dll");
  HMODULE shell = LoadSystemLibrary("shell32.dll");
  if (!ole || !shell) return false;
  // The sum is taken before the comparison: 4 + 2 gives true, 3 + 2 false.
  available =
      LookUpFunctions(ole, "CoInitialize\0CoUninitialize\0CoCreateInstance\0CoGetMalloc", &shellFunctions, 4) +
          LookUpFunctions(shell, "SHBrowseForFolderA\0SHGetPathFromIDListA", &shellFunctions.shBrowseForFolder, 2) ==
      6;
  return available;
}

/*
 * Thin wrappers over Win32 calls; those that return a result report failure as null or false and
 * give no reason. DirectoryExists and RunProgram first copy their text to a stack buffer, because
 * the copy may be changed, and refuse text too long for it. LoadSystemLibrary builds a full path,
 * so the library itself is not searched for.
 */
#include "support/windows_support.h"

#include "support/function_lookup.h"
#include "support/text.h"

void* GetMem(int32_t size) {
  // Tested before the cast below, which would turn a negative size into a huge one.
  if (size <= 0) return nullptr;
  return LocalAlloc(LPTR, static_cast<SIZE_T>(size));
}

void FreeMem(void* p) {
  if (p) LocalFree(p);
}

bool DirectoryExists(const char* path) {
  if (!path || !*path) return false;
  char copy[512];
  int32_t n = StrLen(path);
  if (n > 511) return false;
  StrCopy(copy, path);
  // FindFirstFileA fails on a path that ends with a backslash, so one is cut from the copy.
  if (copy[n - 1] == '\\') copy[n - 1] = 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(copy, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

void AnsiToWide(wchar_t* dest, const char* src) {
  MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, src, -1, dest, 1048576);
}


void RestrictDllSearch() {
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  SetDirectories setDefault;
  if (LookUpFunction(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories", setDefault))
    setDefault(0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);
}

HMODULE LoadSystemLibrary(const char* name) {
  char path[MAX_PATH + 32];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  // When the buffer is too small, n is the size needed and path holds no directory, so a large n
  // is refused like 0.
  if (n == 0 || n >= MAX_PATH || StrLen(name) > 30) return nullptr;
  AddBackslash(path);
  StrCat(path, name);
  // A bare name gets the ".dll" that LoadLibrary would otherwise add itself.
  if (!StrScan(FileNamePart(path), '.')) StrCat(path, ".dll");
  // The DLL's own dependencies are then looked for beside it, in the system directory.
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool RunProgram(const char* commandLine) {
  constexpr int32_t kCommandLineSize = 1024;
  char commandCopy[kCommandLineSize];  // CreateProcessA may write into its command line
  if (StrLen(commandLine) >= kCommandLineSize) return false;
  StrCopy(commandCopy, commandLine);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_FORCEOFFFEEDBACK;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(nullptr, commandCopy, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                      &process))
    return false;
  // Closing the handles does not end the program; it only gives up this process's hold on it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

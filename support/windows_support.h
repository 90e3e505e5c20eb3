// Windows-side helpers: zero-filled memory blocks, directory test, ANSI to UTF-16, and
// loading system libraries from the system directory only, starting a program.
#pragma once
#include <windows.h>
#include <stdint.h>

void* GetMem(int32_t size);  // zero-filled (LocalAlloc LPTR); null when size <= 0 or no memory
void FreeMem(void* p);       // null is ignored
bool DirectoryExists(const char* path);
bool PathExists(const char* path);  // a file or folder (or what a link leads to) is there
void AnsiToWide(wchar_t* dest, const char* src);

// Restricts the DLL search of the process to the system directory where the system offers
// SetDefaultDllDirectories, so that no DLL planted beside the setup (a downloads folder) is
// ever loaded. Called first thing at start-up.
void RestrictDllSearch();


// Loads a system library by its bare name ("AdvAPI32", "secur32.dll") from the system
// directory, never from the program's folder or the current directory; null when missing.
HMODULE LoadSystemLibrary(const char* name);

bool RunProgram(const char* commandLine);  // starts a program and returns at once

// The shell and COM functions that only the folder browser and the shortcuts need. They are
// loaded from the system directory when first needed, not at start-up: loading shell32 and
// ole32 is a good part of a program's start, and most runs never browse for a folder.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

// Entries named after the functions they hold: four from ole32, then two from shell32.
struct ShellFunctions {
  decltype(&::CoInitialize) CoInitialize;
  decltype(&::CoUninitialize) CoUninitialize;
  decltype(&::CoCreateInstance) CoCreateInstance;
  decltype(&::CoGetMalloc) CoGetMalloc;
  decltype(&::SHBrowseForFolderA) SHBrowseForFolderA;
  decltype(&::SHGetPathFromIDListA) SHGetPathFromIDListA;
};

extern ShellFunctions shellFunctions;

// Loads ole32 and shell32 on the first call; true when every function of the table was found.
// Every user calls it before it uses the table.
bool LoadShellFunctions();

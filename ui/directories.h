// The choice of the program and data-files directories (template DIRS).
#pragma once
#include <windows.h>
#include <stdint.h>

void LoadFreeSpaceFunction();  // looks up GetDiskFreeSpaceExA once at start-up
bool ChooseDirectories(HWND owner);
void BrowseForDirectory(HWND dialog, int editId, const char* suffix, const char* prompt);
char LargestFixedDrive();
int32_t FreeSpaceMB(const char* path);

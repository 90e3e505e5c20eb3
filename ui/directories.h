// The choice of the program and data-files directories (template DIRS).
#pragma once
#include <windows.h>
#include <stdint.h>

// The drive queries behind the proposed drive and its free space. GetDiskFreeSpaceExA is null
// when the system lacks the function. Tests replace the members to stage a set of drives.
struct DriveFunctions {
  decltype(&::GetLogicalDrives) GetLogicalDrives;
  decltype(&::GetDriveTypeA) GetDriveTypeA;
  decltype(&::GetDiskFreeSpaceExA) GetDiskFreeSpaceExA;
  decltype(&::GetDiskFreeSpaceA) GetDiskFreeSpaceA;
};
extern DriveFunctions driveFunctions;

// Fills driveFunctions with the system's functions, GetDiskFreeSpaceExA looked up by name;
// once, at start-up.
void LoadFreeSpaceFunction();
bool ChooseDirectories(HWND owner);
void BrowseForDirectory(HWND dialog, int editId, const char* suffix, const char* prompt);
char LargestFixedDrive();
int32_t FreeSpaceMB(const char* path);

// What the user is told when a picked folder leaves no room for the product's subdirectory.
extern const char kFolderPathTooLong[];

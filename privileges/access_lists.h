// The access lists the setup gives what it creates: Everyone's entry on the data folder, and
// the program directory's protected list and the entries what lies inside it inherits. Built
// in memory only; the folder code applies them.
#pragma once
#include <windows.h>

// Read, write, execute and delete, but not WRITE_DAC or WRITE_OWNER: what Everyone gets on dataDir.
constexpr DWORD kModifyAccess = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
constexpr DWORD kFullControl = FILE_ALL_ACCESS;
constexpr DWORD kReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// The ACLs the grants apply, built without applying them (memory from GetMem; FreeMem it).
// Null when the security functions are missing or building fails.
PACL BuildEveryoneAcl(DWORD accessMask);
PACL BuildProgramDirectoryAcl();
// The program directory's entries as what is inside it inherits them: marked inherited, and
// passed on again by a folder.
PACL BuildProgramContentAcl(bool isFolder);

// Shell folders and shortcut files.
#pragma once
#include <windows.h>

void ReadShellFolder(HKEY root, const char* valueName, char* out);  // out: 512 bytes
void GetShellFolder(const char* folderName, char* out);            // out: 512 bytes
// Writes folder + name + ".lnk" through the shell link object and records it under kind once
// it is saved. The Windows error when the file cannot be written (its path too long, a folder in
// its place, an earlier file that cannot be set aside, a refused save); 0 when it was, and also when the system has
// no shell link object to write it with.
DWORD CreateShortcut(const char* target, const char* arguments, const char* name,
                     const char* folder, const char* kind);

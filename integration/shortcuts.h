// Shell folders and shortcut files.
#pragma once
#include <windows.h>

void ReadShellFolder(HKEY root, const char* valueName, char* out);  // out: 512 bytes
void GetShellFolder(const char* folderName, char* out);            // out: 512 bytes
// Writes folder + name + ".lnk" through the shell link object and records it under kind.
void CreateShortcut(const char* target, const char* arguments, const char* name, const char* folder,
                    const char* kind);

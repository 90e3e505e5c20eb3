// Shell folders and shortcut files.
#pragma once
#include <windows.h>

#include "support/register_args.h"

QX_REGISTER_ARGS void ReadShellFolder(HKEY root, const char* valueName, char* out);  // out: 512 bytes
QX_REGISTER_ARGS void GetShellFolder(const char* folderName, char* out);            // out: 512 bytes
// Writes folder + name + ".lnk" through the shell link object and records it under kind.
QX_REGISTER_ARGS void CreateShortcut(const char* target, const char* arguments, const char* name,
                                     const char* folder, const char* kind);

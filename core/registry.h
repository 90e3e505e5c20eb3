// The setup's own registry state: the product key, its install locations and the Installed
// record of everything the setup created.
#pragma once
#include <windows.h>

#include "core/setup_context.h"

LONG CreateRegistryKey(HKEY root, const char* subKey, HKEY& key);
void RecordInstalled(InstalledCategory category, const char* valueName, const char* text);
bool ReadProductValue(const char* valueName, char* out);
void ReadProgramLocation(char* out);
void ReadDataLocation(char* out);

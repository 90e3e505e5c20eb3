// The setup's own registry state: the product key, its install locations and the Installed
// record of everything the setup created.
#pragma once
#include <windows.h>

#include "core/setup_context.h"

LONG CreateRegistryKey(HKEY root, const char* subKey, HKEY& key);
// Sets the value name (null: the key's default value) of key to text as REG_SZ, its length
// counting the zero; nothing when key is null.
void SetRegistryText(HKEY key, const char* name, const char* text);
// The same under root\subKey, created or opened for it and closed again.
void WriteRegistryText(HKEY root, const char* subKey, const char* name, const char* text);
// Reads the value name of root\subKey, opened with access, into out (at most 511 bytes, then
// a zero) and its type into type. True when it was read; when the key does not open, out is
// left as it was, and when the value is missing or longer, out is "".
bool ReadRegistryText(HKEY root, const char* subKey, REGSAM access, const char* name, char* out, DWORD& type);
void RecordInstalled(InstalledCategory category, const char* valueName, const char* text);
bool ReadProductValue(const char* valueName, char* out);
void ReadProgramLocation(char* out);
void ReadDataLocation(char* out);

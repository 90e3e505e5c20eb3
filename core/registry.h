// The setup's own registry state: the product key, its install locations and the Installed
// record of everything the setup created.
#pragma once
#include <windows.h>

#include "core/setup_context.h"

LONG CreateRegistryKey(HKEY root, const char* subKey, HKEY& key);
// Closes a key that CreateRegistryKey opened, so that the journal lets it go.
void CloseRegistryKey(HKEY key);
// Sets the value name (null: the key's default value) of key to text as REG_SZ, its length
// counting the zero; nothing when key is null. The system's result (ERROR_INVALID_HANDLE for a
// null key).
LONG SetRegistryText(HKEY key, const char* name, const char* text);
// Sets the REG_DWORD value name of key, as SetRegistryText sets a text.
LONG SetRegistryNumber(HKEY key, const char* name, DWORD number);
// The same under root\subKey, created or opened for it and closed again; the first refusal.
LONG WriteRegistryText(HKEY root, const char* subKey, const char* name, const char* text);
// Reads the value name of root\subKey, opened with access, into out (at most 511 bytes, then
// a zero) and its type into type (unless null). True when it was read; when the key does not
// open, out is left as it was, and when the value is missing or longer, out is "".
bool ReadRegistryText(HKEY root, const char* subKey, REGSAM access, const char* name, char* out,
                      DWORD* type);
// A record that cannot be written is not reported here (it is written from many steps): its
// refusal is kept for the install sequence, which asks TakeRecordRefusal.
void RecordInstalled(InstalledCategory category, const char* valueName, const char* text);
// The first refusal of a record write since the last call (0 when there was none).
LONG TakeRecordRefusal();
bool ReadProductValue(const char* valueName, char* out);
// Reads valueName of the Installed record's category as ReadProductValue reads the product
// key's: what an earlier installation recorded.
bool ReadInstalledValue(InstalledCategory category, const char* valueName, char* out);
void ReadProgramLocation(char* out);
void ReadDataLocation(char* out);

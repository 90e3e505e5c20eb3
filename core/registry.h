// The setup's own registry state: the product key, its install locations and the Installed
// record of everything the setup created.
#pragma once
#include <windows.h>

#include "core/setup_context.h"
#include "support/register_args.h"

QX_REGISTER_ARGS LONG CreateRegistryKey(HKEY root, const char* subKey, HKEY& key);
// Closes a key that CreateRegistryKey opened, so that the journal lets it go.
QX_REGISTER_ARGS void CloseRegistryKey(HKEY key);
// Sets the value name (null: the key's default value) of key to text as REG_SZ, its length
// counting the zero; nothing when key is null. The system's result (ERROR_INVALID_HANDLE for a
// null key).
QX_REGISTER_ARGS LONG SetRegistryText(HKEY key, const char* name, const char* text);
// Sets the REG_DWORD value name of key, as SetRegistryText sets a text.
QX_REGISTER_ARGS LONG SetRegistryNumber(HKEY key, const char* name, DWORD number);
// The same under root\subKey, created or opened for it and closed again; the first refusal.
QX_REGISTER_ARGS LONG WriteRegistryText(HKEY root, const char* subKey, const char* name, const char* text);
// Reads the value name of root\subKey, opened with access, into out (at most 511 bytes, then
// a zero) and its type into type (unless null). True when it was read; when the key does not
// open, out is left as it was, and when the value is missing or longer, out is "".
QX_REGISTER_ARGS bool ReadRegistryText(HKEY root, const char* subKey, REGSAM access, const char* name, char* out,
                                       DWORD* type);
// A record that cannot be written is not reported here (it is written from many steps): its
// refusal is kept for the install sequence, which asks TakeRecordRefusal.
QX_REGISTER_ARGS void RecordInstalled(InstalledCategory category, const char* valueName, const char* text);
// The first refusal of a record write since the last call (0 when there was none).
LONG TakeRecordRefusal();
QX_REGISTER_ARGS bool ReadProductValue(const char* valueName, char* out);
QX_REGISTER_ARGS void ReadProgramLocation(char* out);
QX_REGISTER_ARGS void ReadDataLocation(char* out);

// The registry values and keys the record names, each removed only when it is the product's.
#include "programs/brnq/removal.h"

#include "programs/brnq/removal_rules.h"
#include "support/registry_tree.h"
#include "support/text.h"

void Removal::RemoveValue(const char* name, const char* valuePath) {
  int keyLength = 0;
  char keyPath[512];
  if (CheckRecordedValue(name, valuePath, &keyLength) != KeyVerdict::Removable ||
      keyLength >= static_cast<int>(sizeof keyPath)) {
    Refuse(valuePath);
    return;
  }
  MemCopy(keyPath, valuePath, keyLength);
  keyPath[keyLength] = 0;
  const char* valueName = valuePath + keyLength + 1;
  HKEY key;
  LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return;
  if (opened != ERROR_SUCCESS) {
    Fail("HKEY_LOCAL_MACHINE\\", valuePath);
    return;
  }
  // Only the value the setup wrote: the command that starts the product's program.
  char command[MAX_PATH + 8];
  DWORD type = 0, length = sizeof command - 1;
  LONG read = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(command), &length);
  command[read == ERROR_SUCCESS ? length : 0] = 0;
  LONG deleted = ERROR_SUCCESS;
  if (read == ERROR_SUCCESS && type == REG_SZ && IsProductProgram(command, ProgramFolder(), valueName))
    deleted = RegDeleteValueA(key, valueName);
  else if (read != ERROR_FILE_NOT_FOUND)
    Refuse(valuePath);
  RegCloseKey(key);
  if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) Fail("HKEY_LOCAL_MACHINE\\", valuePath);
}

void Removal::RemoveKey(const char* name, const char* keyPath) {
  if (CheckRecordedKey(name, keyPath) != KeyVerdict::Removable) {
    Refuse(keyPath);
    return;
  }
  if (!DeleteKeyTree(HKEY_LOCAL_MACHINE, keyPath)) Fail("HKEY_LOCAL_MACHINE\\", keyPath);
}

// The registry values and keys the record names, each removed only when it is the product's.
#include "programs/brnq/removal.h"

#include "programs/brnq/removal_rules.h"
#include "support/text.h"

namespace {
constexpr int kMaxKeyDepth = 32;
constexpr int kMaxKeyListings = 65536;  // subkeys looked at in one key

// Whether the key is a registry link. A link is opened as itself, never followed: the maker's
// key is open to everyone, and a link made there must not lead the removal elsewhere.
bool IsLinkKey(HKEY key) {
  DWORD type = 0;
  return RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
         type == REG_LINK;
}
}  // namespace

bool DeleteKeyTree(HKEY parent, const char* name) {
  struct Walk {
    // listed: name came from the parent's enumeration, so the key exists; when it cannot be
    // opened by that name (a name outside the code page reads as "?"), it cannot be deleted.
    static bool Delete(HKEY parent, const char* name, int depth, bool listed) {
      if (depth > kMaxKeyDepth) return false;
      HKEY key;
      LONG opened = RegOpenKeyExA(parent, name, REG_OPTION_OPEN_LINK, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &key);
      if (opened == ERROR_FILE_NOT_FOUND) return !listed;
      if (opened != ERROR_SUCCESS) return false;
      if (IsLinkKey(key)) {  // left alone: neither it nor where it leads is the product's
        RegCloseKey(key);
        return false;
      }
      // A child that is gone makes room for the next one at the same index; one that stays is
      // stepped over. The listing is bounded too, against children made while it runs.
      char child[256];
      bool allGone = true;
      DWORD index = 0;
      for (int listings = 0; listings < kMaxKeyListings; ++listings) {
        DWORD length = sizeof child;
        LONG read = RegEnumKeyExA(key, index, child, &length, nullptr, nullptr, nullptr, nullptr);
        if (read == ERROR_NO_MORE_ITEMS) break;
        if (read == ERROR_SUCCESS && Delete(key, child, depth + 1, true)) continue;
        allGone = false;
        if (read != ERROR_SUCCESS && read != ERROR_MORE_DATA) break;  // a name too long is stepped over
        ++index;
      }
      RegCloseKey(key);
      if (!allGone) return false;
      LONG deleted = RegDeleteKeyA(parent, name);
      return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
    }
  };
  return Walk::Delete(parent, name, 0, false);
}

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

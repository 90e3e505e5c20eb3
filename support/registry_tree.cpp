#include "support/registry_tree.h"

#include "support/text.h"

namespace {
constexpr int kMaxKeyDepth = 32;
constexpr int kMaxKeyListings = 65536;  // subkeys looked at in one key

// Whether the key is a registry link. A link is opened as itself, never followed: a key open
// to everyone may hold one, and it must not lead the removal elsewhere.
bool IsLinkKey(HKEY key) {
  DWORD type = 0;
  return RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
         type == REG_LINK;
}

// What of keep lies below the key name: keep itself when it is name (the key stays), the rest
// after "name\" when it lies below it, null when it lies elsewhere.
const char* KeepBelow(const char* keep, const char* name) {
  if (!keep) return nullptr;
  int32_t length = StrLen(name);
  if (StrLen(keep) < length) return nullptr;
  char head[256];
  if (length >= static_cast<int32_t>(sizeof head)) return nullptr;
  MemCopy(head, keep, length);
  head[length] = 0;
  if (StrCompareText(head, name) != 0) return nullptr;
  if (keep[length] == 0) return keep;
  return keep[length] == '\\' ? keep + length + 1 : nullptr;
}

// listed: name came from the parent's enumeration, so the key exists; when it cannot be
// opened by that name (a name outside the code page reads as "?"), it cannot be deleted.
bool Delete(HKEY parent, const char* name, const char* keep, int depth, bool listed) {
  if (depth > kMaxKeyDepth) return false;
  const char* keepBelow = KeepBelow(keep, name);
  if (keepBelow && keepBelow == keep) return false;
  HKEY key;
  LONG opened = RegOpenKeyExA(parent, name, REG_OPTION_OPEN_LINK, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return !listed;
  if (opened != ERROR_SUCCESS) return false;
  if (IsLinkKey(key)) {  // left alone: neither it nor where it leads is ours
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
    if (read == ERROR_SUCCESS && Delete(key, child, keepBelow, depth + 1, true)) continue;
    allGone = false;
    if (read != ERROR_SUCCESS && read != ERROR_MORE_DATA) break;  // a name too long is stepped over
    ++index;
  }
  RegCloseKey(key);
  if (!allGone) return false;
  LONG deleted = RegDeleteKeyA(parent, name);
  return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}
}  // namespace

bool DeleteKeyTree(HKEY parent, const char* name, const char* keep) { return Delete(parent, name, keep, 0, false); }

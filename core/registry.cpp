#include "core/registry.h"

#include "core/install_journal.h"
#include "core/maker.h"
#include "core/run_log.h"
#include "support/text.h"

namespace {
const char kMakerKey[] = QX_MAKER_KEY "\\";
const char kInstalledSubkeyNames[5][12] = {"Services", "Values", "Keys", "Files", "Directories"};

constexpr int32_t kKeyPathSize = 256;
constexpr DWORD kValueLimit = 511;  // a longer value counts as missing

LONG recordRefusal;  // the first record write refused since the sequence last asked
}  // namespace

LONG CreateRegistryKey(HKEY root, const char* subKey, HKEY& key) {
  int32_t slot;
  LONG result = JournalBeforeKey(root, subKey, slot);
  if (result == ERROR_SUCCESS)
    result = RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) key = nullptr;
  JournalKeyOpened(slot, key);
  return result;
}

void CloseRegistryKey(HKEY key) {
  JournalKeyClosed(key);
  RegCloseKey(key);
}

LONG SetRegistryText(HKEY key, const char* name, const char* text) {
  if (!key) return ERROR_INVALID_HANDLE;
  LONG result = JournalBeforeValue(key, name);
  if (result == ERROR_SUCCESS)
    result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                            static_cast<DWORD>(StrLen(text) + 1));
  LogLine("Registry value ", name ? name : "(default)", ": ", text, result == ERROR_SUCCESS ? "" : " (not written)");
  return result;
}

LONG SetRegistryNumber(HKEY key, const char* name, DWORD number) {
  if (!key) return ERROR_INVALID_HANDLE;
  LONG result = JournalBeforeValue(key, name);
  if (result == ERROR_SUCCESS)
    result = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  char digits[12];
  UIntToStr(digits, number);
  LogLine("Registry value ", name, ": ", digits, result == ERROR_SUCCESS ? "" : " (not written)");
  return result;
}

LONG WriteRegistryText(HKEY root, const char* subKey, const char* name, const char* text) {
  HKEY key;
  LONG result = CreateRegistryKey(root, subKey, key);
  if (!key) return result;
  result = SetRegistryText(key, name, text);
  CloseRegistryKey(key);
  return result;
}

void RecordInstalled(InstalledCategory category, const char* valueName, const char* text) {
  HKEY& subkey = context.installedSubkeys[category];
  // A subkey that could not be opened stays null and is tried again next time.
  LONG result = subkey ? ERROR_SUCCESS : CreateRegistryKey(context.installedKey, kInstalledSubkeyNames[category], subkey);
  if (result == ERROR_SUCCESS) result = SetRegistryText(subkey, valueName, text);
  if (!recordRefusal) recordRefusal = result;
}

LONG TakeRecordRefusal() {
  LONG refusal = recordRefusal;
  recordRefusal = ERROR_SUCCESS;
  return refusal;
}

bool ReadRegistryText(HKEY root, const char* subKey, REGSAM access, const char* name, char* out, DWORD* type) {
  HKEY key;
  if (RegOpenKeyExA(root, subKey, 0, access, &key) != ERROR_SUCCESS) return false;
  DWORD size = kValueLimit;
  LONG result = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(out), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    out[0] = 0;
    return false;
  }
  // A value stored without its terminating zero is ended here; out holds at least 512 bytes.
  out[size] = 0;
  return true;
}

bool ReadProductValue(const char* valueName, char* out) {
  char keyPath[kKeyPathSize];
  // The value's type is not examined.
  return StrJoin(keyPath, kKeyPathSize, kMakerKey, context.registryName, nullptr) &&
         ReadRegistryText(HKEY_LOCAL_MACHINE, keyPath, KEY_QUERY_VALUE, valueName, out, nullptr);
}

bool ReadInstalledValue(InstalledCategory category, const char* valueName, char* out) {
  char keyPath[kKeyPathSize];
  return StrJoin(keyPath, kKeyPathSize, kMakerKey, context.registryName, "\\Installed\\",
                 kInstalledSubkeyNames[category], nullptr) &&
         ReadRegistryText(HKEY_LOCAL_MACHINE, keyPath, KEY_QUERY_VALUE, valueName, out, nullptr);
}

namespace {
// out = the product value name ending with a backslash, or "" when it is empty or missing.
void ReadLocation(const char* name, char* out) {
  out[0] = 0;
  ReadProductValue(name, out);
  if (out[0]) AddBackslash(out);
}
}  // namespace

void ReadProgramLocation(char* out) { ReadLocation("Location", out); }

void ReadDataLocation(char* out) {
  ReadLocation("DataLocation", out);
  if (!out[0]) ReadProgramLocation(out);
}

#include "core/journal_store.h"

#include "core/kill_point.h"
#include "core/maker.h"
#include "support/text.h"
#include "support/windows_support.h"

namespace {
const char kMakerKey[] = QX_MAKER_KEY;

struct Store {
  HKEY key;  // the Journal key; null while no journal is kept
  uint32_t nextIndex;
  char path[kJournalKeyPathSize];         // the Journal key's path
  char productPath[kJournalKeyPathSize];  // the product key's
} store;

bool KeyIsEmpty(const char* path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD subkeys = 1, values = 1;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  return subkeys == 0 && values == 0;
}
}  // namespace

bool SetJournalProduct(const char* registryName) {
  return StrJoin(store.productPath, kJournalKeyPathSize, kMakerKey, "\\", registryName, nullptr) &&
         StrJoin(store.path, kJournalKeyPathSize, store.productPath, "\\Journal", nullptr);
}

const char* JournalKeyPath() { return store.path; }
const char* JournalProductPath() { return store.productPath; }

LONG CreateJournalKey() {
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, store.path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                nullptr, &store.key, nullptr);
  if (result != ERROR_SUCCESS) {
    store.key = nullptr;
    return result;
  }
  store.nextIndex = LastJournalRecordIndex() + 1;
  return ERROR_SUCCESS;
}

bool OpenJournalKey() {
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, store.path, 0, KEY_ALL_ACCESS, &store.key) == ERROR_SUCCESS;
}

bool InstallJournalActive() { return store.key != nullptr; }

bool NoteInJournal(const JournalRecord& record) {
  if (!store.key) return true;
  uint32_t size = EncodeJournalRecord(record, nullptr, 0);
  uint8_t* block = static_cast<uint8_t*>(GetMem(static_cast<int32_t>(size)));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  EncodeJournalRecord(record, block, size);
  KillPoint("noting", store.nextIndex);
  char name[9];
  JournalRecordName(store.nextIndex, name);
  // One value per record: the registry writes it whole or not at all; the flush takes it to disk.
  LONG result = RegSetValueExA(store.key, name, 0, REG_BINARY, block, size);
  FreeMem(block);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));  // a registry that can take no more: the caller's message says so
    return false;
  }
  RegFlushKey(store.key);
  KillPoint("record", store.nextIndex);
  ++store.nextIndex;
  return true;
}

uint8_t* ReadJournalRecord(uint32_t index, JournalRecord& record) {
  char name[9];
  JournalRecordName(index, name);
  DWORD size = 0;
  if (RegQueryValueExA(store.key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(GetMem(static_cast<int32_t>(size)));
  if (!block) return nullptr;
  if (RegQueryValueExA(store.key, name, nullptr, nullptr, block, &size) != ERROR_SUCCESS ||
      !DecodeJournalRecord(block, size, record)) {
    FreeMem(block);
    return nullptr;
  }
  return block;
}

void DropJournalRecord(uint32_t index) {
  char name[9];
  JournalRecordName(index, name);
  RegDeleteValueA(store.key, name);
  RegFlushKey(store.key);
}

uint32_t LastJournalRecordIndex() {
  uint32_t last = 0;
  char name[32];
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof name;
    if (RegEnumValueA(store.key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    uint32_t number = 0;
    for (const char* c = name; *c >= '0' && *c <= '9'; ++c) number = number * 10 + static_cast<uint32_t>(*c - '0');
    if (number > last) last = number;
  }
  return last;
}

uint32_t NextJournalRecordIndex() { return store.nextIndex; }

void CloseJournalKey(bool remove, bool undone) {
  if (store.key) RegCloseKey(store.key);
  store.key = nullptr;
  if (!remove) return;
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, store.path);
  if (!undone) return;
  if (KeyIsEmpty(store.productPath)) RegDeleteKeyA(HKEY_LOCAL_MACHINE, store.productPath);
  if (KeyIsEmpty(kMakerKey)) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMakerKey);
}

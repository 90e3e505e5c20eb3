#include "core/install_journal.h"

#include "core/maker.h"
#include "support/path_links.h"
#include "support/text.h"

namespace {
const char kMakerKey[] = QX_MAKER_KEY;
constexpr int32_t kKeyPathSize = 512;
constexpr int32_t kPathSize = MAX_PATH + 16;
constexpr int32_t kKnownKeys = 24;
constexpr int32_t kPendingFolders = 4;

// A key the run opened and has not closed, by its handle, with its path below
// HKEY_LOCAL_MACHINE; created: by this run, so that nothing written below it needs noting. A
// slot is free while its handle is null: an open key keeps its slot however many open after it.
struct KnownKey {
  HKEY key;
  bool created;
  char path[kKeyPathSize];
};

struct Journal {
  HKEY key;  // the Journal key; null while no journal is kept
  uint32_t nextIndex;
  char path[kKeyPathSize];         // the Journal key's path
  char productPath[kKeyPathSize];  // the product key's
  KnownKey known[kKnownKeys];
  char pendingFolders[kPendingFolders][kPathSize];
  int32_t pendingCount;
  ServiceUndo serviceUndo;
  bool productKeyCreated;
  const char* ownFile;  // the running uninstaller: left as it is by the undo
  bool ownFileWaits;    // it was new: it goes at the restart, and its folder after it
} journal;

// Its own memory and version test: the uninstaller, which has no setup engine, reads the
// journal too.
void* GetMem(int32_t size) { return size > 0 ? LocalAlloc(LPTR, static_cast<SIZE_T>(size)) : nullptr; }
void FreeMem(void* block) {
  if (block) LocalFree(block);
}
bool IsWindowsNT() { return (GetVersion() & 0x80000000u) == 0; }

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// A key that refuses to be opened exists all the same: only "not found" means absent, so a
// key nobody may open is never taken for one this run made (and deleted by its undo).
bool KeyExists(const char* path) {
  HKEY key;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return result != ERROR_FILE_NOT_FOUND && result != ERROR_PATH_NOT_FOUND;
}

bool ComposeJournalPaths(const char* registryName) {
  return StrJoin(journal.productPath, kKeyPathSize, kMakerKey, "\\", registryName, nullptr) &&
         StrJoin(journal.path, kKeyPathSize, journal.productPath, "\\Journal", nullptr);
}

// The slot of an open key, or with a null key the first free slot.
KnownKey* FindKnown(HKEY key) {
  for (KnownKey& known : journal.known)
    if (known.key == key) return &known;
  return nullptr;
}

// The outermost key of path (below HKEY_LOCAL_MACHINE) that does not exist yet, into out;
// false when the whole path exists.
bool OutermostMissingKey(const char* path, char* out) {
  int32_t length = StrLen(path);
  for (int32_t end = 0; end <= length; ++end) {
    if (path[end] != '\\' && path[end] != 0) continue;
    MemCopy(out, path, end);
    out[end] = 0;
    if (!KeyExists(out)) return true;
  }
  return false;
}

// Deletes path and everything below it, except the key keep (and so the keys above it).
void DeleteKeyTree(const char* path, const char* keep) {
  if (keep && StrCompareText(path, keep) == 0) return;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  char child[kKeyPathSize];
  char name[256];
  for (DWORD index = 0;;) {
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (!StrJoin(child, kKeyPathSize, path, "\\", name, nullptr)) {
      ++index;
      continue;
    }
    DeleteKeyTree(child, keep);
    if (KeyExists(child)) ++index;  // kept: the next one moves into its place otherwise
  }
  RegCloseKey(key);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, path);  // fails while a kept key is below it
}

bool KeyIsEmpty(const char* path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD subkeys = 1, values = 1;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  return subkeys == 0 && values == 0;
}

// The journal key goes; after an undo also the product's and the maker's keys when nothing
// else is left in them (a journal kept for the restart had kept them).
void RemoveJournal(bool undone) {
  if (journal.key) RegCloseKey(journal.key);
  journal.key = nullptr;
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, journal.path);
  if (!undone) return;
  if (KeyIsEmpty(journal.productPath)) RegDeleteKeyA(HKEY_LOCAL_MACHINE, journal.productPath);
  if (KeyIsEmpty(kMakerKey)) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMakerKey);
}

// A record read from the journal, in a block of its own (FreeMem); null when absent or torn.
uint8_t* ReadRecord(uint32_t index, JournalRecord& record) {
  char name[9];
  JournalRecordName(index, name);
  DWORD size = 0;
  if (RegQueryValueExA(journal.key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(GetMem(static_cast<int32_t>(size)));
  if (!block) return nullptr;
  if (RegQueryValueExA(journal.key, name, nullptr, nullptr, block, &size) != ERROR_SUCCESS ||
      !DecodeJournalRecord(block, size, record)) {
    FreeMem(block);
    return nullptr;
  }
  return block;
}

void DropRecord(uint32_t index) {
  char name[9];
  JournalRecordName(index, name);
  RegDeleteValueA(journal.key, name);
  RegFlushKey(journal.key);
}

// The highest record number in the journal, 0 when it holds none.
uint32_t LastRecordIndex() {
  uint32_t last = 0;
  char name[32];
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof name;
    if (RegEnumValueA(journal.key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    uint32_t number = 0;
    for (const char* c = name; *c >= '0' && *c <= '9'; ++c) number = number * 10 + static_cast<uint32_t>(*c - '0');
    if (number > last) last = number;
  }
  return last;
}

// Removes path at the restart; true when it was scheduled.
bool DeleteAtRestart(const char* path) { return IsWindowsNT() && MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT); }

// A file or folder the run made is put back only where the run made it: a folder on its way
// that has become a link since (swapped by someone who could) leads elsewhere, and what lies
// there is left alone.
bool ReachedThroughLink(const char* path) {
  char folder[MAX_PATH + 2];
  if (StrLen(path) > MAX_PATH) return true;
  StrCopy(folder, path);
  AddBackslash(folder);  // a folder's own name is checked too
  return PathPassesThroughLink(folder);
}

// Each undo step: true when done, false when it waits for the restart (its record stays).
bool UndoFileCreated(const char* path) {
  if (!Exists(path) || DeleteFileA(path)) return true;
  DeleteAtRestart(path);
  return false;
}

bool UndoFileSetAside(const char* path, const char* aside) {
  if (!Exists(aside)) return true;  // never renamed: the run stopped before
  if (IsWindowsNT()) {
    if (MoveFileExA(aside, path, MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteAtRestart(path);
    MoveFileExA(aside, path, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
    return false;
  }
  DeleteFileA(path);
  return MoveFileA(aside, path);
}

void UndoValueWritten(const JournalRecord& record) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, record.path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  if (record.type == kNoValue)
    RegDeleteValueA(key, record.other);
  else
    RegSetValueExA(key, record.other, 0, record.type, record.data, record.dataSize);
  RegCloseKey(key);
}

// Undoes everything from the newest record down; true when nothing waits for the restart.
bool UndoRecords() {
  bool whole = true;
  // A folder that is the current directory cannot be removed; the install made it so.
  char systemDir[MAX_PATH];
  if (GetSystemDirectoryA(systemDir, MAX_PATH)) SetCurrentDirectoryA(systemDir);
  for (uint32_t index = LastRecordIndex(); index >= 1; --index) {
    JournalRecord record;
    uint8_t* block = ReadRecord(index, record);
    if (!block) continue;
    bool done = true;
    bool onDisk = record.kind == JournalKind::FileCreated || record.kind == JournalKind::FileSetAside ||
                  record.kind == JournalKind::FolderCreated;
    switch (onDisk && ReachedThroughLink(record.path) ? JournalKind{} : record.kind) {  // {}: nothing to do there
      case JournalKind::FileCreated:
        if (!journal.ownFile || StrCompareText(record.path, journal.ownFile) != 0) {
          done = UndoFileCreated(record.path);
        } else {
          DeleteAtRestart(record.path);
          journal.ownFileWaits = true;
        }
        break;
      case JournalKind::FileSetAside:
        // The running uninstaller removes itself; the earlier one it replaced is not wanted back.
        if (journal.ownFile && StrCompareText(record.path, journal.ownFile) == 0)
          done = UndoFileCreated(record.other);
        else
          done = UndoFileSetAside(record.path, record.other);
        break;
      case JournalKind::FolderCreated:
        // A folder that still holds files stays; one whose last files go at the restart goes after them.
        if (!RemoveDirectoryA(record.path) && (!whole || journal.ownFileWaits)) DeleteAtRestart(record.path);
        break;
      case JournalKind::KeyCreated:
        DeleteKeyTree(record.path, whole ? nullptr : journal.path);
        break;
      case JournalKind::ValueWritten:
        UndoValueWritten(record);
        break;
      case JournalKind{}:
        break;
      default:
        if (journal.serviceUndo) done = journal.serviceUndo(record);
        break;
    }
    FreeMem(block);
    if (done)
      DropRecord(index);
    else
      whole = false;
  }
  return whole;
}

// Opens the product's journal when one exists.
bool OpenJournal(const char* registryName) {
  if (!ComposeJournalPaths(registryName)) return false;
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, journal.path, 0, KEY_ALL_ACCESS, &journal.key) == ERROR_SUCCESS;
}
}  // namespace

LONG BeginInstallJournal(const char* registryName) {
  if (journal.key) return ERROR_SUCCESS;
  if (!ComposeJournalPaths(registryName)) return ERROR_BUFFER_OVERFLOW;
  char missing[kKeyPathSize];
  bool created = OutermostMissingKey(journal.productPath, missing);
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, journal.path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &journal.key, nullptr);
  if (result != ERROR_SUCCESS) {
    journal.key = nullptr;
    return result;
  }
  journal.nextIndex = LastRecordIndex() + 1;
  journal.productKeyCreated = created;
  NoteInJournal({JournalKind::KeyCreated, created ? missing : journal.path, "", 0, nullptr, 0});
  for (int32_t i = 0; i < journal.pendingCount; ++i)
    NoteInJournal({JournalKind::FolderCreated, journal.pendingFolders[i], "", 0, nullptr, 0});
  journal.pendingCount = 0;
  return ERROR_SUCCESS;
}

bool InstallJournalActive() { return journal.key != nullptr; }

bool NoteInJournal(const JournalRecord& record) {
  if (!journal.key) return true;
  uint32_t size = EncodeJournalRecord(record, nullptr, 0);
  uint8_t* block = static_cast<uint8_t*>(GetMem(static_cast<int32_t>(size)));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  EncodeJournalRecord(record, block, size);
  char name[9];
  JournalRecordName(journal.nextIndex, name);
  // One value per record: the registry writes it whole or not at all; the flush takes it to disk.
  LONG result = RegSetValueExA(journal.key, name, 0, REG_BINARY, block, size);
  FreeMem(block);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));  // a registry that can take no more: the caller's message says so
    return false;
  }
  RegFlushKey(journal.key);
  ++journal.nextIndex;
  return true;
}

bool NoteCreatedFolder(const char* path) {
  if (journal.key) return NoteInJournal({JournalKind::FolderCreated, path, "", 0, nullptr, 0});
  if (journal.pendingCount == kPendingFolders || StrLen(path) >= kPathSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  StrCopy(journal.pendingFolders[journal.pendingCount++], path);
  return true;
}

bool NoteCreatedFile(const char* path) { return NoteInJournal({JournalKind::FileCreated, path, "", 0, nullptr, 0}); }

bool SetAsideForReplacement(const char* path, DWORD& error) {
  if (!journal.key) return true;
  if (!Exists(path)) {
    if (NoteInJournal({JournalKind::FileCreated, path, "", 0, nullptr, 0})) return true;
    error = GetLastError();
    return false;
  }
  char aside[kPathSize];
  for (uint32_t number = 1; number <= 100; ++number) {
    char name[24];
    StrCopy(name, "~qxold");
    UIntToStr(StrEnd(name), number);
    StrCat(name, ".tmp");
    StrCopy(aside, path);
    StripFileName(aside);
    if (!StrAppend(aside, kPathSize, name)) break;
    if (Exists(aside)) continue;
    if (!NoteInJournal({JournalKind::FileSetAside, path, aside, 0, nullptr, 0})) {
      error = GetLastError();  // the earlier file stays, unrenamed
      return false;
    }
    if (MoveFileA(path, aside)) return true;
    error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
  }
  error = ERROR_FILE_EXISTS;
  return false;
}

LONG JournalBeforeKey(HKEY root, const char* subKey, int32_t& slot) {
  slot = -1;
  if (!journal.key) return ERROR_SUCCESS;
  const char* base = "";
  bool created = false;
  if (root != HKEY_LOCAL_MACHINE) {
    KnownKey* parent = root ? FindKnown(root) : nullptr;
    if (!parent) return ERROR_SUCCESS;
    base = parent->path;
    created = parent->created;
  }
  char path[kKeyPathSize];
  // A key the journal cannot name would have its values changed unnoted.
  if (!StrJoin(path, kKeyPathSize, base, base[0] ? "\\" : "", subKey, nullptr)) return ERROR_BUFFER_OVERFLOW;
  // Below a product key that this run created, everything is new.
  if (journal.productKeyCreated && StrStartsWith(path, journal.productPath)) created = true;
  char missing[kKeyPathSize];
  if (!created && OutermostMissingKey(path, missing)) {
    if (!NoteInJournal({JournalKind::KeyCreated, missing, "", 0, nullptr, 0})) return static_cast<LONG>(GetLastError());
    created = true;  // the key and whatever is missing above it
  }
  KnownKey* known = FindKnown(nullptr);
  // Unknown, its values and subkeys would be changed unnoted: more keys than this are never
  // open at once in a run, so none is opened.
  if (!known) return ERROR_TOO_MANY_OPEN_FILES;
  slot = static_cast<int32_t>(known - journal.known);
  StrCopy(known->path, path);
  known->created = created;
  return ERROR_SUCCESS;
}

void JournalKeyOpened(int32_t slot, HKEY key) {
  if (slot < 0) return;
  // A handle value comes back once its key was closed: only the newest entry keeps it.
  for (KnownKey& known : journal.known)
    if (known.key == key) known.key = nullptr;
  journal.known[slot].key = key;
}

void JournalKeyClosed(HKEY key) {
  if (KnownKey* known = key ? FindKnown(key) : nullptr) known->key = nullptr;
}

LONG JournalBeforeValue(HKEY key, const char* name) {
  if (!journal.key || !key) return ERROR_SUCCESS;
  KnownKey* known = FindKnown(key);
  if (!known || known->created) return ERROR_SUCCESS;
  DWORD type = 0, size = 0;
  LONG result = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
  if (result == ERROR_FILE_NOT_FOUND) {
    if (NoteInJournal({JournalKind::ValueWritten, known->path, name ? name : "", kNoValue, nullptr, 0}))
      return ERROR_SUCCESS;
    return static_cast<LONG>(GetLastError());
  }
  if (result != ERROR_SUCCESS) return result;
  // The earlier data whole, however long: what cannot be put back is not overwritten.
  uint8_t* earlier = static_cast<uint8_t*>(GetMem(static_cast<int32_t>(size ? size : 1)));
  if (!earlier) return ERROR_NOT_ENOUGH_MEMORY;
  result = RegQueryValueExA(key, name, nullptr, &type, earlier, &size);
  if (result == ERROR_SUCCESS &&
      !NoteInJournal({JournalKind::ValueWritten, known->path, name ? name : "", type, earlier, size}))
    result = static_cast<LONG>(GetLastError());
  FreeMem(earlier);
  return result;
}

void SetServiceUndo(ServiceUndo undo) { journal.serviceUndo = undo; }

bool UndoInstallJournal() {
  if (!journal.key) {
    // A journal that never began: only the folders made before it, still empty, are known.
    while (journal.pendingCount > 0) RemoveDirectoryA(journal.pendingFolders[--journal.pendingCount]);
    return true;
  }
  for (KnownKey& known : journal.known) known.key = nullptr;
  bool whole = UndoRecords();
  if (whole) RemoveJournal(true);
  else if (journal.key) {
    RegCloseKey(journal.key);
    journal.key = nullptr;
  }
  return whole;
}

void CommitInstallJournal() {
  if (!journal.key) return;
  for (uint32_t index = 1; index < journal.nextIndex; ++index) {
    JournalRecord record;
    uint8_t* block = ReadRecord(index, record);
    if (!block) continue;
    if (record.kind == JournalKind::FileSetAside && Exists(record.other) && !DeleteFileA(record.other))
      DeleteAtRestart(record.other);
    FreeMem(block);
  }
  for (KnownKey& known : journal.known) known.key = nullptr;
  RemoveJournal(false);
}

bool RecoverInstallJournal(const char* registryName, const char* ownFile) {
  if (journal.key || !OpenJournal(registryName)) return false;
  journal.ownFile = ownFile;
  UndoInstallJournal();
  journal.ownFile = nullptr;
  return true;
}

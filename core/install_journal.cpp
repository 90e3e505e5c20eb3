#include "core/install_journal.h"

#include "support/text.h"
#include "support/windows_support.h"

namespace {
constexpr int32_t kPathSize = MAX_PATH + 16;
constexpr int32_t kKnownKeys = 24;
constexpr int32_t kPendingFolders = 4;

// A key the run opened and has not closed, by its handle, with its path below
// HKEY_LOCAL_MACHINE; created: by this run, so that nothing written below it needs noting. A
// slot is free while its handle is null: an open key keeps its slot however many open after it.
struct KnownKey {
  HKEY key;
  bool created;
  char path[kJournalKeyPathSize];
};

struct Notes {
  KnownKey known[kKnownKeys];
  char pendingFolders[kPendingFolders][kPathSize];  // noted before the journal began
  int32_t pendingCount;
  bool productKeyCreated;
} notes;

// The slot of an open key, or with a null key the first free slot.
KnownKey* FindKnown(HKEY key) {
  for (KnownKey& known : notes.known)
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
    if (!LocalMachineKeyExists(out)) return true;
  }
  return false;
}
}  // namespace

bool LocalMachineKeyExists(const char* path) {
  HKEY key;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return result != ERROR_FILE_NOT_FOUND && result != ERROR_PATH_NOT_FOUND;
}

LONG BeginInstallJournal(const char* registryName) {
  if (InstallJournalActive()) return ERROR_SUCCESS;
  if (!SetJournalProduct(registryName)) return ERROR_BUFFER_OVERFLOW;
  char missing[kJournalKeyPathSize];
  bool created = OutermostMissingKey(JournalProductPath(), missing);
  LONG result = CreateJournalKey();
  if (result != ERROR_SUCCESS) return result;
  notes.productKeyCreated = created;
  NoteInJournal({JournalKind::KeyCreated, created ? missing : JournalKeyPath(), "", 0, nullptr, 0});
  for (int32_t i = 0; i < notes.pendingCount; ++i)
    NoteInJournal({JournalKind::FolderCreated, notes.pendingFolders[i], "", 0, nullptr, 0});
  notes.pendingCount = 0;
  return ERROR_SUCCESS;
}

bool NoteCreatedFolder(const char* path) {
  if (InstallJournalActive()) return NoteInJournal({JournalKind::FolderCreated, path, "", 0, nullptr, 0});
  if (notes.pendingCount == kPendingFolders || StrLen(path) >= kPathSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  StrCopy(notes.pendingFolders[notes.pendingCount++], path);
  return true;
}

bool NoteCreatedFile(const char* path) { return NoteInJournal({JournalKind::FileCreated, path, "", 0, nullptr, 0}); }

bool SetAsideForReplacement(const char* path, DWORD& error) {
  if (!InstallJournalActive()) return true;
  if (!PathExists(path)) {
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
    if (PathExists(aside)) continue;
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
  if (!InstallJournalActive()) return ERROR_SUCCESS;
  const char* base = "";
  bool created = false;
  if (root != HKEY_LOCAL_MACHINE) {
    KnownKey* parent = root ? FindKnown(root) : nullptr;
    if (!parent) return ERROR_SUCCESS;
    base = parent->path;
    created = parent->created;
  }
  char path[kJournalKeyPathSize];
  // A key the journal cannot name would have its values changed unnoted.
  if (!StrJoin(path, kJournalKeyPathSize, base, base[0] ? "\\" : "", subKey, nullptr)) return ERROR_BUFFER_OVERFLOW;
  // Below a product key that this run created, everything is new.
  if (notes.productKeyCreated && StrStartsWith(path, JournalProductPath())) created = true;
  char missing[kJournalKeyPathSize];
  if (!created && OutermostMissingKey(path, missing)) {
    if (!NoteInJournal({JournalKind::KeyCreated, missing, "", 0, nullptr, 0})) return static_cast<LONG>(GetLastError());
    created = true;  // the key and whatever is missing above it
  }
  KnownKey* known = FindKnown(nullptr);
  // Unknown, its values and subkeys would be changed unnoted: more keys than this are never
  // open at once in a run, so none is opened.
  if (!known) return ERROR_TOO_MANY_OPEN_FILES;
  slot = static_cast<int32_t>(known - notes.known);
  StrCopy(known->path, path);
  known->created = created;
  return ERROR_SUCCESS;
}

void JournalKeyOpened(int32_t slot, HKEY key) {
  if (slot < 0) return;
  // A handle value comes back once its key was closed: only the newest entry keeps it.
  for (KnownKey& known : notes.known)
    if (known.key == key) known.key = nullptr;
  notes.known[slot].key = key;
}

void JournalKeyClosed(HKEY key) {
  if (KnownKey* known = key ? FindKnown(key) : nullptr) known->key = nullptr;
}

LONG JournalBeforeValue(HKEY key, const char* name) {
  if (!InstallJournalActive() || !key) return ERROR_SUCCESS;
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

void ForgetOpenKeys() {
  for (KnownKey& known : notes.known) known.key = nullptr;
}

void RemoveFoldersNotedEarly() {
  while (notes.pendingCount > 0) RemoveDirectoryA(notes.pendingFolders[--notes.pendingCount]);
}

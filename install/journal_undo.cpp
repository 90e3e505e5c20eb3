#include "install/journal_undo.h"

#include "core/install_journal.h"
#include "privileges/system_version.h"
#include "support/path_links.h"
#include "support/text.h"
#include "support/windows_support.h"

namespace {
struct Undo {
  ServiceUndo serviceUndo;
  const char* ownFile;  // the running uninstaller: left as it is by the undo
  bool ownFileWaits;    // it was new: it goes at the restart, and its folder after it
} undo;

// Deletes path and everything below it, except the key keep (and so the keys above it).
void DeleteKeyTree(const char* path, const char* keep) {
  if (keep && StrCompareText(path, keep) == 0) return;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  char child[kJournalKeyPathSize];
  char name[256];
  for (DWORD index = 0;;) {
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (!StrJoin(child, kJournalKeyPathSize, path, "\\", name, nullptr)) {
      ++index;
      continue;
    }
    DeleteKeyTree(child, keep);
    if (LocalMachineKeyExists(child)) ++index;  // kept: the next one moves into its place otherwise
  }
  RegCloseKey(key);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, path);  // fails while a kept key is below it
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
  if (!PathExists(path) || DeleteFileA(path)) return true;
  DeleteAtRestart(path);
  return false;
}

bool UndoFileSetAside(const char* path, const char* aside) {
  if (!PathExists(aside)) return true;  // never renamed: the run stopped before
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

// Undoes one record; true when done, false when it waits for the restart (its record stays).
// whole: nothing newer waits for the restart.
bool UndoRecord(const JournalRecord& record, bool whole) {
  bool onDisk = record.kind == JournalKind::FileCreated || record.kind == JournalKind::FileSetAside ||
                record.kind == JournalKind::FolderCreated;
  if (onDisk && ReachedThroughLink(record.path)) return true;  // nothing to do there
  switch (record.kind) {
    case JournalKind::FileCreated:
      if (undo.ownFile && StrCompareText(record.path, undo.ownFile) == 0) {
        DeleteAtRestart(record.path);
        undo.ownFileWaits = true;
        return true;
      }
      return UndoFileCreated(record.path);
    case JournalKind::FileSetAside:
      // The running uninstaller removes itself; the earlier one it replaced is not wanted back.
      if (undo.ownFile && StrCompareText(record.path, undo.ownFile) == 0) return UndoFileCreated(record.other);
      return UndoFileSetAside(record.path, record.other);
    case JournalKind::FolderCreated:
      // A folder that still holds files stays; one whose last files go at the restart goes after them.
      if (!RemoveDirectoryA(record.path) && (!whole || undo.ownFileWaits)) DeleteAtRestart(record.path);
      return true;
    case JournalKind::KeyCreated:
      DeleteKeyTree(record.path, whole ? nullptr : JournalKeyPath());
      return true;
    case JournalKind::ValueWritten:
      UndoValueWritten(record);
      return true;
    default:
      return undo.serviceUndo ? undo.serviceUndo(record) : true;
  }
}

// Undoes everything from the newest record down; true when nothing waits for the restart.
bool UndoRecords() {
  bool whole = true;
  // A folder that is the current directory cannot be removed; the install made it so.
  char systemDir[MAX_PATH];
  if (GetSystemDirectoryA(systemDir, MAX_PATH)) SetCurrentDirectoryA(systemDir);
  for (uint32_t index = LastJournalRecordIndex(); index >= 1; --index) {
    JournalRecord record;
    uint8_t* block = ReadJournalRecord(index, record);
    if (!block) continue;
    bool done = UndoRecord(record, whole);
    FreeMem(block);
    if (done)
      DropJournalRecord(index);
    else
      whole = false;
  }
  return whole;
}
}  // namespace

void SetServiceUndo(ServiceUndo serviceUndo) { undo.serviceUndo = serviceUndo; }

bool UndoInstallJournal() {
  if (!InstallJournalActive()) {
    // A journal that never began: only the folders made before it, still empty, are known.
    RemoveFoldersNotedEarly();
    return true;
  }
  ForgetOpenKeys();
  bool whole = UndoRecords();
  CloseJournalKey(whole, true);
  return whole;
}

void CommitInstallJournal() {
  if (!InstallJournalActive()) return;
  for (uint32_t index = 1; index < NextJournalRecordIndex(); ++index) {
    JournalRecord record;
    uint8_t* block = ReadJournalRecord(index, record);
    if (!block) continue;
    if (record.kind == JournalKind::FileSetAside && PathExists(record.other) && !DeleteFileA(record.other))
      DeleteAtRestart(record.other);
    FreeMem(block);
  }
  ForgetOpenKeys();
  CloseJournalKey(true, false);
}

bool RecoverInstallJournal(const char* registryName, const char* ownFile) {
  if (InstallJournalActive() || !SetJournalProduct(registryName) || !OpenJournalKey()) return false;
  undo.ownFile = ownFile;
  UndoInstallJournal();
  undo.ownFile = nullptr;
  return true;
}

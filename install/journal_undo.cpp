#include "install/journal_undo.h"

#include "core/install_journal.h"
#include "core/kill_point.h"
#include "privileges/system_version.h"
#include "support/path_links.h"
#include "support/registry_tree.h"
#include "support/text.h"
#include "support/windows_support.h"

namespace {
struct Undo {
  ServiceUndo serviceUndo;
  const char* ownFile;  // the running uninstaller: left as it is by the undo
  bool ownFileWaits;    // it was new: it goes at the restart, and its folder after it
} undo;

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
      DeleteKeyTree(HKEY_LOCAL_MACHINE, record.path, whole ? nullptr : JournalKeyPath());
      return true;
    case JournalKind::ValueWritten:
      UndoValueWritten(record);
      return true;
    case JournalKind::ServiceStopped:
    case JournalKind::ServiceCreated:
    case JournalKind::ServiceReconfigured:
      return undo.serviceUndo(record);
    default:
      return true;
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
// Whether the run that kept the journal marked it committed (its last record).
bool Committed() {
  JournalRecord record;
  uint8_t* block = ReadJournalRecord(LastJournalRecordIndex(), record);
  bool committed = block && record.kind == JournalKind::Committed;
  FreeMem(block);
  return committed;
}

// The set-aside files of a committed run go (at the restart when in use), then its journal.
void FinishCommit() {
  uint32_t gone = 0;
  for (uint32_t index = 1, last = LastJournalRecordIndex(); index <= last; ++index) {
    JournalRecord record;
    uint8_t* block = ReadJournalRecord(index, record);
    if (!block) continue;
    if (record.kind == JournalKind::FileSetAside && PathExists(record.other)) {
      if (!DeleteFileA(record.other)) DeleteAtRestart(record.other);
      KillPoint("commit", ++gone);
    }
    FreeMem(block);
  }
  CloseJournalKey(true, false);
}
}  // namespace

bool UndoInstallJournal(ServiceUndo serviceUndo) {
  if (!InstallJournalActive()) {
    // A journal that never began: only the folders made before it, still empty, are known.
    RemoveFoldersNotedEarly();
    return true;
  }
  ForgetOpenKeys();
  undo.serviceUndo = serviceUndo;
  bool whole = UndoRecords();
  CloseJournalKey(whole, true);
  return whole;
}

void CommitInstallJournal() {
  if (!InstallJournalActive()) return;
  ForgetOpenKeys();
  // Marked first: a kill while the set-aside files go leaves a journal that says to finish
  // the commit, never one whose undo would put back only the files still there.
  if (NoteInJournal({JournalKind::Committed, "", "", 0, nullptr, 0})) {
    KillPoint("commit", 0);
    FinishCommit();
  } else {
    CloseJournalKey(true, false);  // unmarked, the journal goes first; the set-aside files stay
  }
}

bool RecoverInstallJournal(const char* registryName, ServiceUndo serviceUndo, const char* ownFile) {
  if (InstallJournalActive() || !SetJournalProduct(registryName) || !OpenJournalKey()) return false;
  if (Committed()) {
    FinishCommit();
    return true;
  }
  undo.ownFile = ownFile;
  UndoInstallJournal(serviceUndo);
  undo.ownFile = nullptr;
  return true;
}

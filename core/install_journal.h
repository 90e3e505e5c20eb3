// The journal of an install run: before the run changes anything that exists it notes what
// puts it back, and it notes everything it creates, so that a failed, cancelled or killed run
// can be undone. The records are values of the key Journal below the product key (only
// administrators may write there), each one whole or absent, written through at once.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "core/journal_record.h"

// Starts the journal of this run for the product key of registryName, noting which of the
// maker's and the product's keys the run creates. Folders noted before are written first.
// ERROR_SUCCESS, or the registry's reason why the journal cannot be kept (nothing may change).
LONG BeginInstallJournal(const char* registryName);
bool InstallJournalActive();

// Appends one record; false when it could not be written (the change must then not be made),
// with the reason for GetLastError.
bool NoteInJournal(const JournalRecord& record);
// A folder about to be created (kept until the journal begins, when there is none yet), and a
// file just created. False (GetLastError says why) when it could not be noted: the folder must
// not be made, and the file goes again, since the undo would not know of it.
bool NoteCreatedFolder(const char* path);
bool NoteCreatedFile(const char* path);
// Before path is replaced: an existing file is renamed aside in its own folder (and noted),
// an absent one is noted as created. False with error when the rename or its record failed.
bool SetAsideForReplacement(const char* path, DWORD& error);

// The registry's hooks: a key about to be created or opened under root (HKEY_LOCAL_MACHINE or
// a key opened so before), the handle it got, and a value of such a key about to be written.
// A hook that does not return ERROR_SUCCESS could not note what puts the change back: the
// change must not be made, and the hook's result is the registry call's refusal.
LONG JournalBeforeKey(HKEY root, const char* subKey, int32_t& slot);
void JournalKeyOpened(int32_t slot, HKEY key);
LONG JournalBeforeValue(HKEY key, const char* name);
// A key opened through JournalBeforeKey is closed: its slot is free again.
void JournalKeyClosed(HKEY key);

// Undoes a service record; true when it is done (false: the record stays).
using ServiceUndo = bool (*)(const JournalRecord& record);
void SetServiceUndo(ServiceUndo undo);

// Undoes the run's journal, newest record first. Steps that must wait for the restart are
// scheduled, and their records kept; true when nothing had to wait.
bool UndoInstallJournal();
// After a successful run: the set-aside files go (at the restart when in use), then the journal.
void CommitInstallJournal();
// A journal that a killed run left behind for this product is undone; true when there was one.
// ownFile (may be null): the running uninstaller, which the undo leaves as it is.
bool RecoverInstallJournal(const char* registryName, const char* ownFile = nullptr);

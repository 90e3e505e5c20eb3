// What an install run notes in its journal: before the run changes anything that exists it
// notes what puts it back, and it notes everything it creates, so that a failed, cancelled or
// killed run can be undone (install/journal_undo.h). The records are kept by core/journal_store.h.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "core/journal_store.h"

// Starts the journal of this run for the product key of registryName, noting which of the
// maker's and the product's keys the run creates. Folders noted before are written first.
// ERROR_SUCCESS, or the registry's reason why the journal cannot be kept (nothing may change).
LONG BeginInstallJournal(const char* registryName);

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

// The run's keys are no longer followed (the journal is being undone or committed).
void ForgetOpenKeys();
// The folders noted before any journal began, removed again while still empty.
void RemoveFoldersNotedEarly();

// A key below HKEY_LOCAL_MACHINE that refuses to be opened exists all the same: only "not
// found" means absent, so a key nobody may open is never taken for one this run made.
bool LocalMachineKeyExists(const char* path);

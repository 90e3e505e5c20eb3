// The undo of an install run's journal (core/install_journal.h notes it), newest record first,
// and its end after a successful run.
#pragma once
#include "core/journal_record.h"

// Undoes a service record; true when it is done (false: the record stays). The setup and the
// uninstaller both hand integration/service_journal.h's UndoServiceRecord.
using ServiceUndo = bool (*)(const JournalRecord& record);

// Undoes the run's journal, newest record first. Steps that must wait for the restart are
// scheduled, and their records kept; true when nothing had to wait.
bool UndoInstallJournal(ServiceUndo serviceUndo);
// After a successful run: the journal is marked committed, then the set-aside files go (at the
// restart when in use), then the journal.
void CommitInstallJournal();
// A journal that a killed run left behind for this product is undone, or, marked committed,
// its commit finished; true when there was one. ownFile (may be null): the running
// uninstaller, which the undo leaves as it is.
bool RecoverInstallJournal(const char* registryName, ServiceUndo serviceUndo, const char* ownFile = nullptr);

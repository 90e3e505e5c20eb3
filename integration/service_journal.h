// What the install journal keeps of the product's service, and how it puts the service back.
#pragma once

#include "core/journal_record.h"

// Before a running service is asked to stop: it is started again when the run is undone.
void NoteServiceStopped(const char* name);
// Before the service is created or reconfigured: a new one is removed again, an existing one
// gets its earlier program, display name and start back.
void NoteServiceChange(const char* name);
// The journal's undo of the three service records; true when done.
bool UndoServiceRecord(const JournalRecord& record);

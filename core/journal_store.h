// Where the install journal's records are kept: values of the key Journal below the product
// key (only administrators may write there), one value per record, each whole or absent,
// written through at once, numbered from 1 in the order they were noted.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "core/journal_record.h"

constexpr int32_t kJournalKeyPathSize = 512;

// Names the product whose journal the calls below keep; false when a path would be too long.
bool SetJournalProduct(const char* registryName);
const char* JournalKeyPath();      // below HKEY_LOCAL_MACHINE
const char* JournalProductPath();  // the product key's, which holds the Journal key

// Creates (or opens) the Journal key: ERROR_SUCCESS, or the registry's reason.
LONG CreateJournalKey();
// Opens a Journal key that exists; false when there is none.
bool OpenJournalKey();
bool InstallJournalActive();  // the Journal key is open

// Appends one record; false when it could not be written (the change must then not be made),
// with the reason for GetLastError. True without a journal.
bool NoteInJournal(const JournalRecord& record);

// A record, in a block of its own (FreeMem); null when absent or torn.
uint8_t* ReadJournalRecord(uint32_t index, JournalRecord& record);
void DropJournalRecord(uint32_t index);
uint32_t LastJournalRecordIndex();  // 0 when the journal holds none
uint32_t NextJournalRecordIndex();  // the number the next record gets

// The Journal key is closed; with remove it is deleted too, and with undone also the product's
// and the maker's keys when nothing else is left in them.
void CloseJournalKey(bool remove, bool undone);

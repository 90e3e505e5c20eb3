// One record of the install journal: what a run is about to change and how to put it back.
// Portable: the setup writes records, the setup and the uninstaller read them back.
#pragma once
#include <stdint.h>

enum class JournalKind : uint8_t {
  FileCreated = 1,          // path: a file that did not exist; undone by deleting it
  FileSetAside = 2,         // path, other: the earlier file renamed to other; undone by renaming it back
  FolderCreated = 3,        // path: a folder that did not exist; undone by removing it when empty
  KeyCreated = 4,           // path (below HKEY_LOCAL_MACHINE): undone by deleting the key and all below it
  ValueWritten = 5,         // path, other = value name, type and data = the earlier value (kNoValue: none)
  ServiceStopped = 6,       // path = service name: it ran before, so it is started again
  ServiceCreated = 7,       // path = service name: undone by stopping and deleting it
  ServiceReconfigured = 8,  // path = service name, other = display name, data = program path, type = kinds
  Committed = 9,            // the run succeeded: nothing is undone, the set-aside files go
};

constexpr uint32_t kNoValue = 0xFFFFFFFF;  // ValueWritten's type when the value did not exist

// Texts are zero-terminated; data is data size bytes. Decoded records point into the buffer.
struct JournalRecord {
  JournalKind kind;
  const char* path;
  const char* other;
  uint32_t type;
  const uint8_t* data;
  uint32_t dataSize;
};

// The record's encoded size; the bytes go to out only when they fit in room. 0 when a text
// is longer than a record can hold.
uint32_t EncodeJournalRecord(const JournalRecord& record, uint8_t* out, uint32_t room);
// False for anything but one complete record of a known kind (a torn or foreign value).
bool DecodeJournalRecord(const uint8_t* in, uint32_t size, JournalRecord& record);

// The name of the journal's record number index: eight decimal digits (out: 9 bytes).
void JournalRecordName(uint32_t index, char* out);

// Removes from a PendingFileRenameOperations list (pairs of zero-terminated paths, the list
// ended by an empty path) every pair whose source lies in one of the folders (each ending
// with a backslash; ASCII case ignored; the sources' "\??\" prefix skipped). Returns the list's
// new size in bytes, its final zeros included.
uint32_t DropPendingOperationsIn(char* list, uint32_t size, const char* const* folders, int32_t folderCount);

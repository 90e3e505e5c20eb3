// The product's lock, which a setup and the uninstaller of one product hold for their whole
// run, so that neither starts while the other, or a second of its own kind, is at work. On the
// NT family it is a file opened without sharing in a folder that only administrators may
// write (the setup's own folder, made closed as the program folder is): no ordinary user can
// take it first or make something in its place. Where no such folder is given (the 9x family,
// a process that is no administrator yet), it is a machine-wide mutex, as it always was.
#pragma once
#include <stdint.h>

constexpr int32_t kProductMutexNameSize = 200;

// "Global\QX Software Setup " + registryName, a backslash in it turned into "_" (a mutex name
// may hold none but the namespace's); without the namespace where the system has none.
void ProductMutexName(const char* registryName, bool global, char* out);

// The folder closed to users, with its backslash, that holds the lock file from now on; ""
// for none (the mutex).
void UseProductLockFolder(const char* folder);

enum class ProductLock : uint8_t {
  Taken,       // this process holds it until it ends, or lets it go
  Held,        // another process does
  FolderGone,  // the lock folder was removed meanwhile (by a run that ended): make it again
};
// The lock file is the folder's registryName + ".lock" (a backslash in it turned into "_"),
// deleted when the last handle to it closes, a killed process's too. Where the file cannot be
// made for any other reason, the mutex stands in for it.
ProductLock TakeProductLock(const char* registryName);
// Lets the lock go: at the end of a run, or for a process that hands its run on to another,
// which takes it itself.
void ReleaseProductLock();

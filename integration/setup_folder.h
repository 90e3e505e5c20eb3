// The setup's own folder, QX Software Setup in the common application data (C:\ProgramData on
// Vista and later), closed to ordinary users as the program folder is: the setups and
// uninstallers of the maker's products keep their default logs and their products' locks in
// it, where nobody but an administrator can plant a file, a link or a held name first.
#pragma once
#include "core/product_lock.h"

// Makes the folder closed from its first moment, or accepts it when it was there closed (its
// owner an administrator or the system, no list entry that lets anybody else change it), and
// never when its path leads through a link. out (MAX_PATH bytes) gets it with its backslash.
// False, out empty: none, on the 9x family (which has no access lists), without a common
// application data folder, or for a folder that an ordinary user could change.
bool PrepareSetupFolder(char* out);

// The product's lock in the folder, made again should a run that ended remove it meanwhile;
// the mutex where there is no such folder.
ProductLock TakeProductLockInSetupFolder(const char* registryName);

// At the end of a run, once the lock is let go: the folder goes once nothing is left in it (no log, no other run's lock).
void RemoveEmptySetupFolder();

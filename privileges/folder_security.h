// The program folder as the setup makes it or accepts it: made closed from its first moment,
// or, when it was there before, accepted only when no ordinary user can change it.
#pragma once
#include <windows.h>
#include <aclapi.h>

enum class FolderCreation { Created, Existed, Failed };

// Creates the folder path (one level) with Administrators as its owner and the program
// folder's protected list given in the creating call itself: nothing is inherited first and
// closed later, so no user can open it for writing at any moment. Without the security
// functions (the 9x family) it is created plainly.
FolderCreation CreateProtectedFolder(const char* path);

// Whether a folder that was there before is closed to ordinary users: not a link, owned by
// Administrators, the system or the account the setup runs under, and no entry of its list
// lets anybody else write in it, delete it or change its access. True without the security
// functions, where nothing can be closed anyway.
bool FolderClosedToUsers(const char* path);

// The test on the owner and list as read from a folder; self is the account the setup runs
// under (null: none). A missing list (everyone may do everything) is never closed.
bool SecurityClosedToUsers(PSID owner, PACL dacl, PSID self);

// Adds an entry for Everyone with accessMask, inherited by everything below, to the entries
// the object of handle (opened with READ_CONTROL and WRITE_DAC) has of its own; those it
// inherits stay inherited. False when the list could not be read or set.
bool AddEveryoneEntry(HANDLE handle, SE_OBJECT_TYPE objectType, DWORD accessMask);

// Opens the data folder to every user for modification, through a handle opened as the
// folder itself and set on that handle: never what a link leads to, never along a path
// that leads through one, and only while the folder holds nothing (a folder that was there
// before with files in it may hold links to what the grant must not reach).
void GrantDataFolder(const char* path, DWORD accessMask);

// Whether a kernel object (opened with READ_CONTROL) was made by an administrator or the
// system: its owner is Administrators or the system. A block of that name that anybody
// else made first is not the service's and is not trusted. True without the security
// functions (the 9x family, where every program may make anything).
bool OwnedByAdministrators(HANDLE object);

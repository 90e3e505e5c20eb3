// Access on what the setup creates. The data-files directory is opened to every user for
// modification; the program directory, which holds a service that runs as LocalSystem, is
// given a protected ACL that only administrators and the system may change.
#pragma once
#include <windows.h>
#include <aclapi.h>

// An inherited modify entry for Everyone, added to the folder's own through a handle opened as
// the folder itself, and only while it holds nothing (GrantDataFolder).
void GrantDataDirectoryAccess(const char* path);
// Closes the program directory to all but administrators and the system (Users may read
// and execute): Administrators become its owner and that of everything in it, the directory
// gets the protected list, and every file and folder inside, planted or not, ends with only
// the entries it inherits from it. dataDir, when not null, is a folder (ending with a
// backslash) that is left as it is with all it holds: the data folder opened to every user.
// False when the directory, opened without following a link, turns out to be one or to
// lie behind one (nothing is changed then), and when anything in it could not be closed: an
// entry that cannot be opened as itself or changed, a file with other names (hard links)
// outside, a path too long or a tree too deep. The walk stops at the first such entry, which
// UnclosedEntry then names.
bool ProtectProgramDirectory(const char* path, const char* dataDir = nullptr);
// The name of what the last ProtectProgramDirectory could not close; "" when none.
const char* UnclosedEntry();

// Read, write, execute and delete, but not WRITE_DAC or WRITE_OWNER: what Everyone gets on dataDir.
constexpr DWORD kModifyAccess = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
constexpr DWORD kFullControl = FILE_ALL_ACCESS;
constexpr DWORD kReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// Adds an entry for Everyone with accessMask, inherited by everything below, to the DACL of
// handle (opened with WRITE_DAC and READ_CONTROL). objectType: SE_FILE_OBJECT or SE_REGISTRY_KEY.
void GrantEveryoneAccess(HANDLE handle, SE_OBJECT_TYPE objectType, DWORD accessMask);

// The ACLs the grants apply, built without applying them (memory from GetMem; FreeMem it).
// Null when the security functions are missing or building fails.
PACL BuildEveryoneAcl(DWORD accessMask);
PACL BuildProgramDirectoryAcl();
// The program directory's entries as what is inside it inherits them: marked inherited, and
// passed on again by a folder.
PACL BuildProgramContentAcl(bool isFolder);

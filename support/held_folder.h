// The program folder held open for as long as the setup writes into it, and what it is (its
// volume and file index): before each write the path is checked to still name that folder,
// so that a folder renamed away and replaced by a link or another folder is never written to.
#pragma once

// Opens the folder (path ends with a backslash) as itself, never what a link leads to, and
// holds it without shared deletion: while held it cannot be renamed or removed. False, and
// nothing held, when it cannot be opened or is a link. On the 9x family, which opens no
// folder as a file, nothing is held and the result is true.
bool HoldFolder(const char* path);

// Whether path still names the held folder: not a link, no link on the way, the same volume
// and file index. True when nothing is held.
bool HeldFolderIsAt(const char* path);

// Whether a file may be written into folder: any folder but the held one may, the held one
// when its path still names it.
bool MayWriteInto(const char* folder);

void ReleaseHeldFolder();

// Whether two paths name one existing folder (same volume and file index), however spelt:
// another drive letter for the same disk, say.
bool SameFolder(const char* a, const char* b);

// The program directory, which holds a service that runs as LocalSystem, closed to all but
// administrators and the system, with everything in it.
#pragma once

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

// Deleting a registry key with everything below it, as the journal's undo and the uninstaller do.
#pragma once
#include <windows.h>

// Deletes the key name (may be a path) below parent with all its subkeys; true when it is gone.
// A registry link is opened as itself and never followed: it stays, and so do the keys above
// it, as does the key keep (a path below parent, may be null) with the keys above it. Keys
// deeper than a bound stay too.
bool DeleteKeyTree(HKEY parent, const char* name, const char* keep = nullptr);

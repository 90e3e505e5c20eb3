// The program folder from the moment the setup makes it (or accepts the one that is there)
// until the install ends: made closed, held open so that it cannot be renamed away, and
// looked at again before it is closed and before the service is installed from it.
#pragma once
#include <windows.h>

// Makes the settled program folder closed from its first moment, or, when it was there
// before a first install, accepts it only when no ordinary user can change it; then holds
// it. firstInstall: no earlier installation named the folder. False (told to the user, with
// nothing written): refused.
bool TakeProgramFolder(HWND window, bool firstInstall);

// Whether the program folder's path still names the folder held; told to the user when not.
bool ProgramFolderStillHeld(HWND window);

// Closes the held program folder and everything in it to ordinary users (the data folder
// in it excepted); false, told to the user, when the folder moved or anything in it could
// not be closed.
bool CloseProgramFolder(HWND window, const char* dataDirKept);

// The product's own programs that are still running when it is removed: asked to close the
// way the product's setup asks them, and waited for, so that their files go at once rather
// than at the next restart.
#pragma once
#include <windows.h>

// Announces the removal to the running programs of the product named by the record's
// uninstall entry, then waits up to 10 seconds for every process started from a program
// inside programFolder (the uninstaller aside) to end. It ends no process itself: a program
// that stays is left running, and its file goes at the next restart. programFolder may be ""
// when it is not known; then only the announcement is made.
void CloseRunningPrograms(HKEY installed, const char* programFolder);

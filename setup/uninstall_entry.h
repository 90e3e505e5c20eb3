// The uninstall entry: the product in the system's list of programs, with the command that
// removes it and the values deployment tools read.
#pragma once
#include <windows.h>

// Written once the product's files are all in place, and recorded for the undo. An add-on has
// no entry of its own: the base product's uninstaller removes it. False, after the message,
// when the entry's key cannot be created: a product that cannot be removed counts as not
// installed.
bool WriteUninstallEntry(HWND window);

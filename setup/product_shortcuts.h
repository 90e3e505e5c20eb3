// The product's shortcuts: the main program in the Start menu and on the desktop, its help
// and its uninstaller in the Start menu, under the maker's folder there.
#pragma once
#include <windows.h>

// startMenuDir = the Start menu's programs folder + the maker's folder, made now (and noted
// for the undo) when it is missing; desktopDir = the desktop. False, after the message, when
// the Start-menu folder cannot be made (a file stands in its place, or the system refuses it):
// the shortcuts are part of the product.
bool PrepareShortcutFolders();

// False, after the message, at the first shortcut whose file cannot be written: the rest are
// not tried.
bool CreateProductShortcuts();

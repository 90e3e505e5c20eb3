// The program and data folders, settled once the earlier installation or the directories
// dialog has named them and before anything is written into them or granted on them.
#pragma once
#include <windows.h>

// What the user is told when a folder's path leaves no room for the texts built from it.
extern const char kDirectoryTooLong[];

// path made absolute and long (where the folder exists; systems before Windows 98 and 2000
// have no long form to give), with backslashes only and one at its end; false, and path
// unchanged, when that would not fit or reach past what the system's file calls take.
bool SettleFolder(char* path);

// Makes programDir and dataDir absolute and long (no short names, no "." or doubled
// separators, backslashes only), each ending with a backslash; a dataDir that names the
// program folder in any spelling (or that is the same folder by its volume and file index)
// becomes empty. Refuses, with a message owned by window, a folder spelt as a network or
// device path ("\\server\share", "\\?\", "\\.\"), a folder whose path passes through a
// junction, a symbolic link or a mount point, and a program folder that is a drive's root or
// holds the Windows folder. False: refused.
bool SettleInstallFolders(HWND window);

// Whether the settled dataDir may be opened to every user: not a root, not a folder that
// holds the program folder, not the Windows or system folder, inside them or around them.
bool DataFolderMayBeOpened();

// "Setup cannot use the folder" + folder + reason (which starts with a line break), and that
// nothing was changed.
void ShowFolderRefusal(HWND window, const char* folder, const char* reason);

// Said when a folder, settled before, turns out to lead through a link after all.
void ShowFolderThroughLink(HWND window, const char* folder);

// What the setup's dialogs share: running a template modally and centring on the screen.
#pragma once
#include <windows.h>

// A modal dialog from the named template of the setup's own module; -1 when it cannot open.
INT_PTR RunDialog(const char* templateName, HWND owner, DLGPROC procedure, LPARAM parameter);

// Centres a top-level window on the primary screen (not on its owner, not on the work area).
void CentreWindow(HWND window);

// The arithmetic of CentreWindow: the left (or top) edge that centres size on screen.
inline int CentredOrigin(int screen, int size) { return (screen - size) / 2; }

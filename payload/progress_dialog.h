#pragma once
#include <windows.h>

// Runs the copy behind the PROGRESS2 dialog: 1 every file arrived, 2 a failure was shown.
int ProgressDialog(HWND owner);

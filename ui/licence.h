#pragma once
#include <windows.h>

// The licence agreement (template LICENSE): 1 accepted, 2 declined, -1 when it cannot open.
int ShowLicence(HWND owner);

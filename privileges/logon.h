// Makes sure the setup runs as an administrator, offering an administrator logon.
#pragma once
#include <windows.h>

// True: go on (an administrator, the test failed on the way, or an administrator account is
// now logged on and impersonated). False: the user cancelled or the logon failed.
bool EnsureAdministrator(HWND owner, const char* action);

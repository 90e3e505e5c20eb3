#pragma once
#include <windows.h>

#include "support/register_args.h"

// The licence agreement (template LICENSE): 1 accepted, 2 declined, -1 when it cannot open.
QX_REGISTER_ARGS int ShowLicence(HWND owner);

// The message that ends a successful install.
#pragma once
#include <windows.h>

// "<title> successfully installed.", and how to start the product when it has a desktop icon
// and is not started by the setup itself.
void ShowFinalMessage(HWND window);

// Start-up, the full-screen setup window and its message loop.
#pragma once
#include <windows.h>

#include "core/product_descriptor.h"

constexpr UINT WM_RUNSETUP = 2101;  // posted once: runs the install sequence

// The module initialisations, in the order the program depends on; run once before SetupMain.
void InitModules();
void SetupMain(ProductDescriptor& descriptor);
LRESULT CALLBACK SetupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Start-up, the full-screen setup window and its message loop.
#pragma once
#include <windows.h>

#include "core/product_descriptor.h"

constexpr UINT WM_RUNSETUP = 2101;       // posted once: runs the install sequence
constexpr WPARAM CMD_CLOSE_SETUP = 100;  // the install sequence's last word: close the window

extern HINSTANCE moduleInstance;  // the setup executable; dialogs, icon and payload come from it

// The module initialisations, in the order the program depends on; run once before SetupMain.
void InitModules();
void SetupMain(ProductDescriptor& descriptor);
LRESULT CALLBACK SetupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool RunProgram(const char* commandLine);  // starts a program and returns at once

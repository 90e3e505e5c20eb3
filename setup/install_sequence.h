// The whole install, run once as the setup window's handling of WM_RUNSETUP.
#pragma once
#include <windows.h>

constexpr WPARAM CMD_CLOSE_SETUP = 100;  // the install sequence's last word: close the window

void RunInstallSequence(HWND window);
void AnnounceSetup(const char* topic);
void EndSetup();  // posts CMD_CLOSE_SETUP to the setup window

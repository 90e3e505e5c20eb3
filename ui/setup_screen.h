// The full-screen picture behind every dialog: a diagonal gradient with the setup title,
// the product title and the version line, built once before the setup window exists.
#pragma once
#include <windows.h>

void BuildSetupScreen(const char* title, const char* leftText, const char* rightText);
void PaintSetupScreen(HWND window);
void ReleaseSetupScreen();

// The full-screen picture behind every dialog: a diagonal gradient with the setup title,
// the product title and the version line, built once before the setup window exists.
// The picture is drawn on a thread of its own while start-up goes on; painting and release
// wait for it, so the window only ever shows it whole. The three texts given to the build
// must last until then (start-up gives it the context's own fields).
#pragma once
#include <windows.h>

void BuildSetupScreen(const char* title, const char* leftText, const char* rightText);
void PaintSetupScreen(HWND window);
void ReleaseSetupScreen();

// Waits until the picture asked for by BuildSetupScreen is drawn (at once when it is).
void AwaitSetupScreen();

#include "ui/setup_screen.h"

// Placeholder until the gradient picture exists: the window is painted black.
void BuildSetupScreen(const char*, const char*, const char*) {}
void PaintSetupScreen(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  PatBlt(dc, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), BLACKNESS);
  EndPaint(window, &paint);
}
void ReleaseSetupScreen() {}

// The one window of the product's small programs: a fixed-size, centred top-level window
// with the product's icon, its controls in the default GUI font, and a Close button.
#pragma once
#include <windows.h>

enum { kCloseButton = IDOK };

struct ProductWindow {
  const char* className;
  const char* title;
  int clientWidth, clientHeight;
  void (*createControls)(HWND window);
};

// Adds a control in the window's font; null when it could not be made.
HWND AddControl(HWND window, const char* className, const char* text, DWORD style, int x, int y, int width, int height,
                int id);

// Runs the window until it is closed (Close, Enter, Escape, the close box, or the product's
// setup announcing that it starts); the exit code.
int RunProductWindow(HINSTANCE instance, const ProductWindow& description);

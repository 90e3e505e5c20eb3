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

// The controls' font (the default GUI font, which grows with the system's font size): the
// height of its lines, the width of an average character and of text in it.
struct ControlFont {
  int lineHeight;
  int averageWidth;
};
ControlFont MeasureControlFont(HWND window);
int TextWidth(HWND window, const char* text);

// Gives the window a client area of the given size, centred on the screen again.
void SetClientSize(HWND window, int width, int height);

// Runs the window until it is closed (Close, Enter, Escape, the close box, or the product's
// setup announcing that it starts); the exit code.
int RunProductWindow(HINSTANCE instance, const ProductWindow& description);

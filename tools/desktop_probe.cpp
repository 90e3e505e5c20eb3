// desktop_probe: run first in every new Wine session of a test, before the test's own programs.
// The first program of a session that asks for the desktop starts Wine's desktop process and
// waits until it is ready; a program that asks while that start is still under way is given no
// display driver, and every window it then creates fails (a dialog box returns -1 at once).
// Exit code 0 once this process could create a window; 1 when it got no display driver, which
// only a new process can retry.
#include <windows.h>

int main() {
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!window) return 1;
  DestroyWindow(window);
  return 0;
}

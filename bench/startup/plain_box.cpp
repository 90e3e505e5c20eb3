// The baseline of the start-up benchmark: the plainest Windows program with a window, an
// ordinary program with its C runtime that shows one message box and ends.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  MessageBoxA(nullptr, "The plainest program.", "Plain Program", MB_OK);
  return 0;
}

// The themed floor of the start-up benchmark: the plainest program given what the setup's
// look needs at start-up and nothing more, the setup's visual-styles manifest (version 6 of
// the common controls) and InitCommonControls. What the setup takes beyond this program's
// start is its own; what this one takes beyond the plainest program is the platform's.
#include <windows.h>
#include <commctrl.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  InitCommonControls();
  MessageBoxA(nullptr, "The plainest program, themed.", "Themed Program", MB_OK);
  return 0;
}

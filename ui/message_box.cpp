#include "ui/message_box.h"

// Placeholder until the MSGBOX dialog exists.
char messageCaption[64];

int ShowMessageBox(HWND owner, const char* text, const char*, const char*, const char*, int, int) {
  return MessageBoxA(owner, text, messageCaption, MB_OK) == IDOK ? 1 : 0;
}
int ShowErrorMessage(HWND owner, const char* text) { return ShowMessageBox(owner, text, "OK", nullptr, nullptr, 1, 32513); }
int ShowInfoMessage(HWND owner, const char* text) { return ShowMessageBox(owner, text, "OK", nullptr, nullptr, 1, 32516); }

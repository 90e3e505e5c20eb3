/*
 * Opens modal dialogs from the setup module's templates and centres windows.
 */
#include "ui/dialog_support.h"

#include "core/setup_context.h"

INT_PTR RunDialog(const char* templateName, HWND owner, DLGPROC procedure, LPARAM parameter) {
  return DialogBoxParamA(moduleInstance, templateName, owner, procedure, parameter);
}

void CentreWindow(HWND window) {
  RECT frame;
  GetWindowRect(window, &frame);
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  // A 400-pixel window on a 1920-pixel screen starts at 760; one larger than the screen gets a
  // negative origin.
  MoveWindow(window, CentredOrigin(GetSystemMetrics(SM_CXSCREEN), width),
             CentredOrigin(GetSystemMetrics(SM_CYSCREEN), height), width, height, TRUE);
}

// Shows the setup screen of QX Tarv with one of its dialogs in front, for the screenshots of
// the documentation (tools/screenshots.sh). Once the dialog has been painted it leaves the
// file C:\showcase-ready, and then waits for whoever takes the picture to end it.
//   ui_showcase licence | directories | message | progress | logon
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <thread>

#include "core/setup_context.h"
#include "privileges/logon_ids.h"
#include "setup/startup.h"
#include "support/text.h"
#include "tests/wine/dialog_driver.h"
#include "ui/dialog_support.h"
#include "ui/directories.h"
#include "ui/licence.h"
#include "ui/message_box.h"
#include "ui/progress_dialog.h"
#include "ui/setup_screen.h"

namespace {
// The pictures show drive C: whatever drives the machine that makes them has.
DWORD WINAPI OnlyDriveC() { return 1u << 2; }

HWND ShowSetupScreen() {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = SetupWindowProc;
  windowClass.hInstance = moduleInstance;
  windowClass.hIcon = LoadIconA(moduleInstance, MAKEINTRESOURCEA(151));
  windowClass.lpszClassName = "SetupScreen32";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "SetupScreen32", context.setupTitle, WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, moduleInstance, nullptr);
  ShowWindow(window, SW_SHOWMAXIMIZED);
  UpdateWindow(window);
  return window;
}

// A copy that stays at its first file until the picture has been taken.
bool EndlessCopy() {
  StepProgressBar();
  for (;;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(20);
  }
}

// The logon dialog as it asks a user who is not an administrator (under Wine everybody is one,
// so the template is shown with the prompt the logon gives it).
INT_PTR CALLBACK LogonProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    CentreWindow(dialog);
    SetDlgItemTextA(dialog, BECOMEADM_PROMPT,
                    "You must have administrative privileges to run Setup.\r\n"
                    "Please enter user name and password for an administrative account.");
    return TRUE;
  }
  return FALSE;
}
}  // namespace

int main(int argc, char** argv) {
  std::string scene = argc > 1 ? argv[1] : "licence";
  const char* dialogTitle = scene == "directories" ? "Select Locations"
                            : scene == "message"   ? "QX Tarv Setup"
                            : scene == "progress"  ? ""
                            : scene == "logon"     ? "Administrator Privileges Required"
                                                   : "User License Agreement";
  moduleInstance = GetModuleHandleA(nullptr);
  InitCaseTable();
  LoadFreeSpaceFunction();
  InitCommonControls();

  ProductDescriptor& product = CreateProductDescriptor();
  context.descriptor = &product;
  StrCopy(context.productName, product.GetProductName());
  StrCopy(context.productTitle, product.GetProductTitle());
  StrCopy(context.versionText, product.GetVersionText());
  StrCopy(context.setupTitle, context.productName);
  StrCat(context.setupTitle, " Setup");
  StrCopy(messageCaption, context.setupTitle);

  BuildSetupScreen(context.setupTitle, context.productTitle, context.versionText);
  context.mainWindow = ShowSetupScreen();

  std::thread ready([dialogTitle] {
    if (!dialog_driver::WaitForWindow(dialogTitle, "#32770", 60000)) return;
    Sleep(1500);  // the dialog and the screen behind it have painted
    if (FILE* marker = std::fopen("C:\\showcase-ready", "w")) std::fclose(marker);
  });
  if (scene == "directories") {
    driveFunctions.GetLogicalDrives = OnlyDriveC;
    ChooseDirectories(context.mainWindow);
  } else if (scene == "progress") {
    ProgressDialog(context.mainWindow, EndlessCopy);
  } else if (scene == "logon") {
    RunDialog("BECOMEADM", context.mainWindow, LogonProc, 0);
  } else if (scene == "message") {
    std::string text = std::string(context.productTitle) + " successfully installed.";
    ShowInfoMessage(context.mainWindow, text.c_str());
  } else {
    ShowLicence(context.mainWindow);
  }
  ready.join();
  ReleaseSetupScreen();
  return 0;
}

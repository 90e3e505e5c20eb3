// QXTarv.exe, the product's main program: its title, version and where it was installed.
#include <windows.h>

#include "programs/common/product.h"
#include "programs/common/product_window.h"

namespace {
enum { kTitleLabel = 100, kVersionLabel, kProgramFolderLabel, kProgramFolder, kDataFolderLabel, kDataFolder };

// A value of the product key, or "" (read-only access: no administrator rights needed).
void ReadProductValue(const char* valueName, char* out, DWORD size) {
  out[0] = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, QX_PRODUCT_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  DWORD type = 0, length = size - 1;
  if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(out), &length) == ERROR_SUCCESS &&
      type == REG_SZ)
    out[length] = 0;
  else
    out[0] = 0;
  RegCloseKey(key);
}

void CreateControls(HWND window) {
  char programFolder[1024], dataFolder[1024];
  ReadProductValue("Location", programFolder, sizeof programFolder);
  ReadProductValue("DataLocation", dataFolder, sizeof dataFolder);
  if (!dataFolder[0]) lstrcpyA(dataFolder, programFolder);  // the data files go with the program
  const char* notRecorded = "(not recorded)";

  HWND icon = AddControl(window, "STATIC", "", SS_ICON, 16, 16, 32, 32, 0);
  SendMessageA(icon, STM_SETICON,
               reinterpret_cast<WPARAM>(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(QX_PRODUCT_ICON))), 0);
  AddControl(window, "STATIC", QX_PRODUCT_TITLE, SS_LEFT, 64, 18, 340, 16, kTitleLabel);
  AddControl(window, "STATIC", QX_VERSION_TEXT, SS_LEFT, 64, 36, 340, 16, kVersionLabel);
  AddControl(window, "STATIC", "Program folder:", SS_LEFT, 16, 72, 90, 16, kProgramFolderLabel);
  AddControl(window, "STATIC", programFolder[0] ? programFolder : notRecorded, SS_LEFT | SS_PATHELLIPSIS, 106, 72, 298,
             16, kProgramFolder);
  AddControl(window, "STATIC", "Data folder:", SS_LEFT, 16, 92, 90, 16, kDataFolderLabel);
  AddControl(window, "STATIC", dataFolder[0] ? dataFolder : notRecorded, SS_LEFT | SS_PATHELLIPSIS, 106, 92, 298, 16,
             kDataFolder);
  AddControl(window, "BUTTON", "Close", BS_DEFPUSHBUTTON | WS_TABSTOP, 324, 124, 80, 24, kCloseButton);
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return RunProductWindow(instance, {"QXTarvMain", QX_PRODUCT_TITLE, 420, 160, CreateControls});
}

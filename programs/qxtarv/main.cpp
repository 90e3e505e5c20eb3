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

  // The rows follow the controls' font, which grows with the system's font size, and the values
  // start one character past the wider label: no label runs into its value at any size.
  const char* programLabel = "Program folder:";
  const char* dataLabel = "Data folder:";
  ControlFont font = MeasureControlFont(window);
  const int margin = 16, icon = GetSystemMetrics(SM_CXICON);
  const int textLeft = margin + icon + margin;
  RECT client;
  GetClientRect(window, &client);
  int width = client.right;  // wider when the title or the version needs it
  int titleWidth = TextWidth(window, QX_PRODUCT_TITLE);
  if (TextWidth(window, QX_VERSION_TEXT) > titleWidth) titleWidth = TextWidth(window, QX_VERSION_TEXT);
  if (textLeft + titleWidth + margin > width) width = textLeft + titleWidth + margin;
  const int right = width - margin;
  int rowHeight = font.lineHeight + 3;
  int labelWidth = TextWidth(window, programLabel);
  if (TextWidth(window, dataLabel) > labelWidth) labelWidth = TextWidth(window, dataLabel);
  int valueLeft = margin + labelWidth + font.averageWidth;

  HWND iconControl = AddControl(window, "STATIC", "", SS_ICON, margin, margin, icon, icon, 0);
  SendMessageA(iconControl, STM_SETICON,
               reinterpret_cast<WPARAM>(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(QX_PRODUCT_ICON))), 0);
  int y = 18;
  AddControl(window, "STATIC", QX_PRODUCT_TITLE, SS_LEFT, textLeft, y, right - textLeft, rowHeight, kTitleLabel);
  y += rowHeight + 2;
  AddControl(window, "STATIC", QX_VERSION_TEXT, SS_LEFT, textLeft, y, right - textLeft, rowHeight, kVersionLabel);
  y += rowHeight + 20;
  AddControl(window, "STATIC", programLabel, SS_LEFT, margin, y, labelWidth, rowHeight, kProgramFolderLabel);
  AddControl(window, "STATIC", programFolder[0] ? programFolder : notRecorded, SS_LEFT | SS_PATHELLIPSIS, valueLeft, y,
             right - valueLeft, rowHeight, kProgramFolder);
  y += rowHeight + 4;
  AddControl(window, "STATIC", dataLabel, SS_LEFT, margin, y, labelWidth, rowHeight, kDataFolderLabel);
  AddControl(window, "STATIC", dataFolder[0] ? dataFolder : notRecorded, SS_LEFT | SS_PATHELLIPSIS, valueLeft, y,
             right - valueLeft, rowHeight, kDataFolder);
  y += rowHeight + 16;
  int buttonWidth = TextWidth(window, "Close") + 8 * font.averageWidth, buttonHeight = font.lineHeight + 11;
  if (buttonWidth < 80) buttonWidth = 80;
  AddControl(window, "BUTTON", "Close", BS_DEFPUSHBUTTON | WS_TABSTOP, right - buttonWidth, y, buttonWidth,
             buttonHeight, kCloseButton);
  SetClientSize(window, width, y + buttonHeight + 12);
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return RunProductWindow(instance, {"QXTarvMain", QX_PRODUCT_TITLE, 420, 160, CreateControls});
}

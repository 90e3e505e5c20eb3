// The setup's own message box (template MSGBOX): caption, icon, a text of CR LF separated
// lines that the box grows to fit, and one to three buttons.
#pragma once
#include <windows.h>
#include <stdint.h>

extern char messageCaption[64];  // setupTitle, set at start-up; every box's caption

// messageCaption = title, cut to the caption's 63 characters (a product name may be longer).
void SetMessageCaption(const char* title);

// Returns 1, 2 or 3 for the button pressed, 0 for Escape or the close box, -1 when the
// dialog cannot be created. iconId 32000 and above is a system icon.
int ShowMessageBox(HWND owner, const char* text, const char* button1, const char* button2,
                   const char* button3, int defaultButton, int iconId);
int ShowErrorMessage(HWND owner, const char* text);  // "OK", the system error icon
int ShowInfoMessage(HWND owner, const char* text);   // "OK", the system information icon
// A refusal of the system: text + "\r\nWindows Error #" + error + "." as an error message, the
// one form every such message takes.
int ShowWindowsError(HWND owner, const char* text, uint32_t error);

#include "ui/message_box.h"

#include "core/run_log.h"
#include "core/setup_context.h"
#include "support/text.h"
#include "ui/control_ids.h"
#include "ui/dialog_support.h"

char messageCaption[64];

void SetMessageCaption(const char* title) {
  int32_t n = StrLen(title);
  if (n > static_cast<int32_t>(sizeof messageCaption) - 1) n = sizeof messageCaption - 1;
  MemCopy(messageCaption, title, n);
  messageCaption[n] = 0;
}

namespace {
// Handed to the dialog as its creation parameter; lives on ShowMessageBox's stack.
struct MessageBoxRequest {
  const char* text;        // lines separated by CR LF
  const char* buttons[3];  // null: the button is removed
  int32_t defaultButton;  // 1 to 3
  int32_t iconId;         // 32000 and above: a system icon
};

constexpr int kTextMargin = 8;
constexpr int kTemplateLines = 3;  // what the template's group box holds

// A control's rectangle in the dialog's client coordinates.
RECT ItemRect(HWND dialog, int id) {
  RECT rect;
  GetWindowRect(GetDlgItem(dialog, id), &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void MoveTo(HWND window, const RECT& rect) {
  MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

// The number of CR LF separated lines of text and the width of the widest, in the dialog's font.
int MeasureLines(HWND dialog, const char* text, int& widest) {
  HDC dc = GetDC(dialog);
  HGDIOBJ previousFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
  int lines = 0;
  widest = 0;
  for (const char* piece = text;;) {
    const char* end = StrPos(piece, "\r\n");
    int length = end ? static_cast<int>(end - piece) : StrLen(piece);
    SIZE size = {};
    GetTextExtentPoint32A(dc, piece, length, &size);
    if (size.cx > widest) widest = size.cx;
    ++lines;
    if (!end) break;
    piece = end + 2;
  }
  SelectObject(dc, previousFont);
  ReleaseDC(dialog, dc);
  return lines;
}

// Fills the box from the request and grows it to the text; the result is WM_INITDIALOG's.
BOOL LayOut(HWND dialog, const MessageBoxRequest& request) {
  SetWindowTextA(dialog, messageCaption);
  HINSTANCE iconModule = request.iconId >= 32000 ? nullptr : moduleInstance;
  HICON icon = LoadIconA(iconModule, MAKEINTRESOURCEA(request.iconId));
  SendDlgItemMessageA(dialog, MSGBOX_ICON, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  SetDlgItemTextA(dialog, MSGBOX_TEXT, request.text);

  RECT group = ItemRect(dialog, MSGBOX_GROUP);
  RECT text = ItemRect(dialog, MSGBOX_TEXT);
  // The icon control takes its icon's size, which follows the DPI (32 pixels at 96, 64 at
  // 192); without an icon its room is what one would take.
  RECT iconRect = ItemRect(dialog, MSGBOX_ICON);
  int iconWidth = icon ? iconRect.right - iconRect.left : GetSystemMetrics(SM_CXICON);
  text.left += (text.left - group.left) + iconWidth;  // the icon and the group's margin

  int widest;
  int lines = MeasureLines(dialog, request.text, widest);
  int dx = widest + kTextMargin - (text.right - text.left);
  if (dx < 0) dx = 0;
  int lineHeight = text.bottom - text.top;
  int dy = lines > kTemplateLines ? (lines - kTemplateLines) * lineHeight : 0;

  RECT frame;
  GetWindowRect(dialog, &frame);
  frame.right += dx;
  frame.bottom += dy;
  text.right += dx;
  text.bottom = text.top + lines * lineHeight;
  group.right += dx;
  group.bottom += dy;
  MoveTo(dialog, frame);
  MoveTo(GetDlgItem(dialog, MSGBOX_TEXT), text);
  MoveTo(GetDlgItem(dialog, MSGBOX_GROUP), group);

  // The buttons keep their places across; the box widens to the right of them.
  for (int i = 0; i < 3; ++i) {
    HWND button = GetDlgItem(dialog, MSGBOX_BUTTON1 + i);
    if (!request.buttons[i]) {
      DestroyWindow(button);
      continue;
    }
    SetWindowTextA(button, request.buttons[i]);
    RECT place = ItemRect(dialog, MSGBOX_BUTTON1 + i);
    place.top += dy;
    place.bottom += dy;
    MoveTo(button, place);
  }

  // Button 1 is the template's default and the first tab stop: Windows focuses it.
  if (request.defaultButton == 1) return TRUE;
  int defaultId = MSGBOX_BUTTON1 - 1 + request.defaultButton;
  SendMessageA(dialog, DM_SETDEFID, defaultId, 0);
  SetFocus(GetDlgItem(dialog, defaultId));
  return FALSE;
}

INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_INITDIALOG: {
      BOOL result = LayOut(dialog, *reinterpret_cast<const MessageBoxRequest*>(lParam));
      CentreWindow(dialog);
      return result;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (id == IDCANCEL) EndDialog(dialog, 0);
      if (id >= MSGBOX_BUTTON1 && id < MSGBOX_BUTTON1 + 3) EndDialog(dialog, id - (MSGBOX_BUTTON1 - 1));
      return TRUE;
    }
  }
  return FALSE;
}
}  // namespace

// A box that cannot be created (the desktop not yet ready, say) is tried again a few times;
// one that still cannot be leaves its text in the debugger's output, not lost without a word.
constexpr int kBoxAttempts = 3;
constexpr DWORD kBoxRetryMs = 500;

int ShowMessageBox(HWND owner, const char* text, const char* button1, const char* button2, const char* button3,
                   int defaultButton, int iconId) {
  // Nobody is there to read a box or answer it: its text goes to the log, its default answers.
  if (Unattended()) {
    LogLine("Message: ", text);
    return defaultButton;
  }
  MessageBoxRequest request = {text, {button1, button2, button3}, defaultButton, iconId};
  int result;
  for (int attempt = 1;; ++attempt) {
    result = static_cast<int>(RunDialog("MSGBOX", owner, MessageBoxProc, reinterpret_cast<LPARAM>(&request)));
    if (result != -1 || attempt == kBoxAttempts) break;
    Sleep(kBoxRetryMs);
  }
  if (result == -1) OutputDebugStringA(text);
  return result;
}

namespace {
int ShowOkMessage(HWND owner, const char* text, int iconId) {
  return ShowMessageBox(owner, text, "OK", nullptr, nullptr, 1, iconId);
}
}  // namespace

int ShowErrorMessage(HWND owner, const char* text) { return ShowOkMessage(owner, text, 32513); }
int ShowInfoMessage(HWND owner, const char* text) { return ShowOkMessage(owner, text, 32516); }

int ShowWindowsError(HWND owner, const char* text, uint32_t error) {
  char message[2 * kDirectorySize + 160];  // the longest text names two paths
  if (!StrJoin(message, sizeof message, text, "\r\nWindows Error #", nullptr)) return ShowErrorMessage(owner, text);
  UIntToStr(StrEnd(message), error);
  StrCat(message, ".");
  return ShowErrorMessage(owner, message);
}

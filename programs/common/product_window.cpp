/*
 * Runs one window from its creation to the end of its message loop. RunProductWindow keeps the
 * caller's description in current, and WindowProc calls its createControls while the window is
 * being created. That callback can add controls, measure text in their font and resize the window
 * before it is first shown. Closing goes through WM_DESTROY, whose quit message ends the loop.
 */
#include "programs/common/product_window.h"

#include <dde.h>

#include "programs/common/product.h"

namespace {
const ProductWindow* current;

bool AtomNames(ATOM atom, const char* text) {
  char name[64];
  // A DDE initiate may carry a zero atom, meaning any application or any topic. It matches nothing
  // here, so such a general request does not close the window.
  return atom && GlobalGetAtomNameA(atom, name, sizeof name) && lstrcmpiA(name, text) == 0;
}

// The product's setup announces itself to every window with a DDE initiate for "QXINSTALL"
// and the product's name: a running program closes, so that its files can be replaced.
bool AnnouncesOurSetup(LPARAM lParam) {
  return AtomNames(LOWORD(lParam), "QXINSTALL") && AtomNames(HIWORD(lParam), QX_PRODUCT_NAME);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      current->createControls(window);
      return 0;
    case WM_COMMAND:
      // IsDialogMessageA turns Escape into IDCANCEL even though no control needs to have that id.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) DestroyWindow(window);
      return 0;
    case WM_DDE_INITIATE:
      // Posted rather than destroyed at once, so the sender of the initiate gets its answer before
      // the window goes.
      if (AnnouncesOurSetup(lParam)) PostMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_CTLCOLORSTATIC:  // labels on the window's own background
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

HWND AddControl(HWND window, const char* className, const char* text, DWORD style, int x, int y, int width, int height,
                int id) {
  HWND control = CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)), nullptr);
  if (control) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return control;
}

namespace {
// Without a sizing border or a maximize box the user cannot change the size. CentredFrame and
// CreateWindowExA must use the same style, or the client area comes out wrong.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// A window of this client size, centred on the screen.
RECT CentredFrame(int clientWidth, int clientHeight) {
  RECT frame = {0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, WS_EX_CONTROLPARENT);
  // The rectangle grew outward from 0, so left and top are now negative. With borders of 3, a
  // client width of 480 gives -3 to 483, a width of 486, and x is 269 on a screen 1024 wide.
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  return {x, y, x + width, y + height};
}

// A device context of the window with the controls' font selected; Release gives both back.
struct FontContext {
  // Members are initialized in the order they are declared, so dc must stay ahead of previous,
  // which uses it. A fresh context holds the system font, and measuring with that would give the
  // wrong sizes.
  explicit FontContext(HWND w) : window(w), dc(GetDC(w)), previous(SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT))) {}
  ~FontContext() {
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
  }
  HWND window;
  HDC dc;
  HGDIOBJ previous;
};
}  // namespace

ControlFont MeasureControlFont(HWND window) {
  FontContext context(window);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(context.dc, &metrics);
  return {static_cast<int>(metrics.tmHeight), static_cast<int>(metrics.tmAveCharWidth)};
}

int TextWidth(HWND window, const char* text) {
  FontContext context(window);
  SIZE size = {};
  GetTextExtentPoint32A(context.dc, text, lstrlenA(text), &size);
  return size.cx;
}

void SetClientSize(HWND window, int width, int height) {
  RECT frame = CentredFrame(width, height);
  SetWindowPos(window, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

int RunProductWindow(HINSTANCE instance, const ProductWindow& description) {
  // Must be set before CreateWindowExA, which sends WM_CREATE before it returns. Only the address
  // is kept, so the description has to live until this call returns, as a temporary in the
  // caller's argument does.
  current = &description;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(QX_PRODUCT_ICON));
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  // The + 1 is how a window class tells a system colour index from a brush handle.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = description.className;
  if (!RegisterClassA(&windowClass)) return 1;

  RECT frame = CentredFrame(description.clientWidth, description.clientHeight);
  HWND window = CreateWindowExA(WS_EX_CONTROLPARENT, description.className, description.title, kWindowStyle,
                                frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, nullptr);
  if (!window) return 1;
  // The icon on the window itself too, so that the task bar and Alt+Tab show it at every size.
  SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(windowClass.hIcon));
  HANDLE smallIcon = LoadImageA(instance, MAKEINTRESOURCEA(QX_PRODUCT_ICON), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                GetSystemMetrics(SM_CYSMICON), 0);
  if (smallIcon) SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
  ShowWindow(window, SW_SHOWNORMAL);
  SetFocus(GetDlgItem(window, kCloseButton));

  MSG message;
  // GetMessageA gives 0 for the quit message and -1 for an error, and both end the loop.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageA(window, &message)) continue;  // Tab, Enter and Escape as in a dialog
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

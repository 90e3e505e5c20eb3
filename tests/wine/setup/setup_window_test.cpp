// Start-up of a good setup, in this process: the test program carries a valid one-entry
// payload behind the export the setup looks for, runs the module initialisations and
// SetupMain with the product's own descriptor, and watches the setup window through hooks on
// its own thread. When WM_RUNSETUP arrives the window is examined and, in place of the
// install, the close command is posted: SetupMain must then return.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "core/setup_context.h"
#include "payload/md5.h"
#include "payload/payload_layout.h"
#include "setup/install_sequence.h"
#include "setup/startup.h"
#include "ui/message_box.h"

// C linkage keeps the exported name unmangled, so that GetProcAddress can find it by its plain
// text.
extern "C" __declspec(dllexport) uint8_t _qxsoft_data_section[64];

uint8_t _qxsoft_data_section[64];

namespace {
const char kFileData[] = "hello";

// Lays the payload out in the exported array as header, entry, then the 5 bytes of file data. The
// three parts together must fit the array's 64 bytes, since the copies check no bound.
void WritePayload() {
  PayloadEntry entry = {};
  std::strcpy(entry.name, "readme.txt");
  entry.isLast = 1;
  entry.packedSize = entry.size = sizeof kFileData - 1;
  entry.dataOffset = 0;
  PayloadHeader header = {};
  header.totalSize = sizeof entry + entry.size;
  std::memcpy(_qxsoft_data_section + sizeof header, &entry, sizeof entry);
  std::memcpy(_qxsoft_data_section + sizeof header + sizeof entry, kFileData, entry.size);
  // The digest covers the totalSize bytes behind the header, not the header that holds it. So
  // entry and data must be in place before it is computed, and the header is copied last.
  Md5Digest(_qxsoft_data_section + sizeof header, header.digest, header.totalSize);
  std::memcpy(_qxsoft_data_section, &header, sizeof header);
}

// What the hooks saw.
struct Observed {
  HWND created = nullptr;
  DWORD createStyle = 0, createExStyle = 0;
  HWND createParent = nullptr;
  HMENU createMenu = nullptr;
  int runSetupCount = 0;
  // Starts at 1, as do runSetupLParam and classBrush, because 0 is the expected value: a run that
  // never saw the message cannot pass by its defaults.
  WPARAM runSetupWParam = 1;
  LPARAM runSetupLParam = 1;
  std::string className, title;
  LONG style = 0;
  bool visible = false, zoomed = false;
  RECT rect = {};
  LRESULT hitTests[4] = {};
  DWORD classStyle = 0;
  HICON classIcon = nullptr;
  HCURSOR classCursor = nullptr;
  ULONG_PTR classBrush = 1;
  bool closeCommandSeen = false;
  bool destroyedAfterClose = false;
} seen;

// HCBT_CREATEWND comes before WM_NCCREATE, so this records the styles and the parent as they were
// asked for. Setting seen.created also arms the other two hooks, which only pass messages on until
// then.
LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    char name[64] = "";
    GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
    if (std::strcmp(name, "SetupScreen32") == 0) {
      const CREATESTRUCTA* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
      seen.created = reinterpret_cast<HWND>(wParam);
      seen.createStyle = create->style;
      seen.createExStyle = create->dwExStyle;
      seen.createParent = create->hwndParent;
      seen.createMenu = create->hMenu;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Called from the message hook while the window still exists. Once SetupMain has returned the
// window is expected to be gone, so everything is copied into seen for the checks.
void Examine(HWND window) {
  char text[256] = "";
  GetClassNameA(window, text, sizeof text);
  seen.className = text;
  GetWindowTextA(window, text, sizeof text);
  seen.title = text;
  seen.style = GetWindowLongA(window, GWL_STYLE);
  seen.visible = IsWindowVisible(window);
  seen.zoomed = IsZoomed(window);
  GetWindowRect(window, &seen.rect);
  // Inside, at a corner, and outside the window: every point is client area.
  const POINT points[4] = {{512, 384}, {0, 0}, {-20, -20}, {5000, 5000}};
  // MAKELPARAM keeps the low 16 bits of each coordinate: -20 becomes 0xFFEC, which is -20 again
  // when the half is read as a signed number.
  for (int i = 0; i < 4; ++i)
    seen.hitTests[i] = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(points[i].x, points[i].y));
  seen.classStyle = GetClassLongA(window, GCL_STYLE);
  seen.classIcon = reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICON));
  seen.classCursor = reinterpret_cast<HCURSOR>(GetClassLongPtrA(window, GCLP_HCURSOR));
  seen.classBrush = GetClassLongPtrA(window, GCLP_HBRBACKGROUND);
}

LRESULT CALLBACK OnGetMessage(int code, WPARAM removal, LPARAM lParam) {
  auto* message = reinterpret_cast<MSG*>(lParam);
  // The hook also runs for messages merely peeked at and left in the queue; taking only PM_REMOVE
  // keeps one WM_RUNSETUP from being counted twice.
  if (code != HC_ACTION || removal != PM_REMOVE || !seen.created || message->hwnd != seen.created)
    return CallNextHookEx(nullptr, code, removal, lParam);
  if (message->message == WM_COMMAND && message->wParam == CMD_CLOSE_SETUP) seen.closeCommandSeen = true;
  if (message->message == WM_RUNSETUP) {
    ++seen.runSetupCount;
    seen.runSetupWParam = message->wParam;
    seen.runSetupLParam = message->lParam;
    Examine(message->hwnd);
    // The install's last word, instead of the install.
    message->message = WM_NULL;
    // Posted rather than sent, so that it comes through the message loop and this hook again,
    // where closeCommandSeen is set.
    PostMessageA(message->hwnd, WM_COMMAND, CMD_CLOSE_SETUP, 0);
  }
  return CallNextHookEx(nullptr, code, removal, lParam);
}

// Takes over closeCommandSeen at the moment of WM_DESTROY, so a window destroyed before the close
// command was taken leaves destroyedAfterClose false.
LRESULT CALLBACK OnCallWindow(int code, WPARAM wParam, LPARAM lParam) {
  auto* call = reinterpret_cast<CWPSTRUCT*>(lParam);
  // DestroyWindow sends WM_DESTROY; a posted message never passes this hook.
  if (code == HC_ACTION && seen.created && call->hwnd == seen.created && call->message == WM_DESTROY)
    seen.destroyedAfterClose = seen.closeCommandSeen;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(SetupWindow, IsAMaximisedPopupThatClosesOnTheCloseCommand) {
  WritePayload();
  moduleInstance = GetModuleHandleA(nullptr);
  ASSERT_EQ(reinterpret_cast<void*>(GetProcAddress(moduleInstance, QX_PAYLOAD_EXPORT)),
            static_cast<void*>(_qxsoft_data_section));

  DWORD thread = GetCurrentThreadId();
  // A null module is allowed because the hooks watch a thread of this process with procedures in
  // its own code. They must be in place before SetupMain, or the creation would be missed and the
  // close command never posted.
  HHOOK hooks[3] = {SetWindowsHookExA(WH_CBT, OnCbt, nullptr, thread),
                    SetWindowsHookExA(WH_GETMESSAGE, OnGetMessage, nullptr, thread),
                    SetWindowsHookExA(WH_CALLWNDPROC, OnCallWindow, nullptr, thread)};
  for (HHOOK hook : hooks) ASSERT_NE(hook, nullptr);

  InitModules();
  SetupMain(CreateProductDescriptor());
  for (HHOOK hook : hooks) UnhookWindowsHookEx(hook);

  ASSERT_NE(seen.created, nullptr) << "no SetupScreen32 window was created";
  EXPECT_EQ(context.mainWindow, seen.created);
  EXPECT_EQ(seen.createStyle, static_cast<DWORD>(WS_POPUP));
  EXPECT_EQ(seen.createExStyle, 0u);
  EXPECT_EQ(seen.createParent, nullptr);
  EXPECT_EQ(seen.createMenu, nullptr);

  EXPECT_EQ(seen.runSetupCount, 1) << "WM_RUNSETUP is posted once and taken by the message loop";
  EXPECT_EQ(seen.runSetupWParam, 0u);
  EXPECT_EQ(seen.runSetupLParam, 0);

  EXPECT_EQ(seen.className, "SetupScreen32");
  EXPECT_EQ(seen.title, "QX Tarv Setup");
  // The window has gained further style bits such as WS_VISIBLE by now, so only the popup and
  // frame bits are compared.
  EXPECT_EQ(seen.style & (WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_SYSMENU), WS_POPUP);
  EXPECT_TRUE(seen.visible);
  EXPECT_TRUE(seen.zoomed);
  RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  EXPECT_TRUE(EqualRect(&seen.rect, &screen)) << seen.rect.left << "," << seen.rect.top << "," << seen.rect.right
                                              << "," << seen.rect.bottom;
  for (LRESULT hit : seen.hitTests) EXPECT_EQ(hit, HTCLIENT);

  EXPECT_EQ(seen.classStyle, static_cast<DWORD>(CS_HREDRAW | CS_VREDRAW));
  // LoadIconA hands out a shared handle, so loading the same resource again gives an equal one.
  // Two failed loads would be equal too, hence the check against null that follows.
  EXPECT_EQ(seen.classIcon, LoadIconA(moduleInstance, MAKEINTRESOURCEA(151)));
  EXPECT_NE(seen.classIcon, nullptr);
  EXPECT_EQ(seen.classCursor, LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(seen.classBrush, 0u);

  EXPECT_TRUE(seen.closeCommandSeen);
  EXPECT_TRUE(seen.destroyedAfterClose);
  EXPECT_FALSE(IsWindow(seen.created));
  EXPECT_EQ(context.entryCount, 1);
  // The directory pointer must lead into the exported array itself, just behind the header, and
  // not to a copy.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(context.payloadDirectory), _qxsoft_data_section + sizeof(PayloadHeader));
  EXPECT_STREQ(messageCaption, "QX Tarv Setup");
}
}  // namespace

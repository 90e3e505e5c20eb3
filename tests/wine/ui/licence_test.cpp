// The licence dialog, opened for real and answered from a second thread as a person would.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "core/setup_context.h"
#include "product/qxtarv_licence.h"
#include "setup/startup.h"
#include "support/text.h"
#include "tests/wine/dialog_driver.h"
#include "ui/control_ids.h"
#include "ui/licence.h"

namespace {
using dialog_driver::Driver;

// Each test goes through Show, which starts a Driver for the dialog titled kTitle and then blocks
// in ShowLicence until the driver's action has answered the dialog. SetUp connects the two sides
// through the shared context: the descriptor supplies the text and mainWindow the owner. Locals
// captured by reference carry what the second thread saw back to the test, which checks them after
// the join.
const char kTitle[] = "User License Agreement";

class LicenceProduct final : public ProductDescriptor {
 public:
  // A field, so that a test can swap the text before it opens the dialog. The pointer is not
  // owned, and the text must outlive the dialog.
  const char* licence = kQxTarvLicence;
  const char* GetProductName() override { return "QX Tarv"; }
  const char* GetProductTitle() override { return "QX Tarv Trial Edition"; }
  const char* GetVersionText() override { return "Version 1.0 (Release 1.0.0.006)"; }
  const char* GetRegistryName() override { return "QX Tarv"; }
  const char* GetBaseName() override { return "QXTarv"; }
  const char* GetLicenseText() override { return licence; }
  uint32_t GetFlags() override { return 39; }
  bool BeforeInstall() override { return true; }
  int32_t GetExtraStepCount() override { return 2; }
  bool CopyExtraFiles() override { return true; }
  void AfterInstall(HKEY) override {}
};

// A stand-in for the setup window that counts how often its background is erased. It sits in
// the corner, away from the centred dialog, so that only the dialog's request repaints it.
int erased;
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) ++erased;
  return DefWindowProcA(window, message, wParam, lParam);
}

class LicenceTest : public testing::Test {
 protected:
  void SetUp() override {
    moduleInstance = GetModuleHandleA(nullptr);
    InitCaseTable();
    // gtest builds a new fixture for each test, so the descriptor has to be pointed at this test's
    // own product every time.
    context.descriptor = &product;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = moduleInstance;
    windowClass.lpszClassName = "LicenceTestMain";
    // From the second test on the class already exists and this call fails; the earlier
    // registration, with the same window procedure, then serves.
    RegisterClassA(&windowClass);
    context.mainWindow = CreateWindowExA(0, "LicenceTestMain", "main", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr,
                                         nullptr, moduleInstance, nullptr);
    // The first paint is forced here, before the count is reset, so that the window's own
    // appearance is not taken for the dialog's request.
    UpdateWindow(context.mainWindow);
    erased = 0;
  }
  void TearDown() override {
    DestroyWindow(context.mainWindow);
    context.mainWindow = nullptr;
  }

  // Opens the dialog on this thread; a second thread acts on it once it has appeared.
  int Show(const std::function<void(HWND)>& action) {
    // The driver has to be running first, because ShowLicence holds this thread until the dialog
    // closes.
    Driver driver(kTitle, action, "#32770");
    int result = ShowLicence(context.mainWindow);
    driver.join();
    return result;
  }

  LicenceProduct product;
};

TEST_F(LicenceTest, OnlyAgreeingAccepts) {
  // Enter counts as declining because the default button is IDCANCEL, which the next test checks.
  const struct {
    const char* how;
    std::function<void(HWND)> answer;
    int result;
  } cases[] = {
      {"I agree", [](HWND d) { dialog_driver::Click(d, LICENCE_ACCEPT); }, 1},
      {"Alt+A", [](HWND d) { dialog_driver::PressAlt(dialog_driver::FocusOf(d), 'A'); }, 1},
      {"Cancel", [](HWND d) { dialog_driver::Click(d, LICENCE_DECLINE); }, 2},
      {"Alt+C", [](HWND d) { dialog_driver::PressAlt(dialog_driver::FocusOf(d), 'C'); }, 2},
      {"Escape", [](HWND d) { dialog_driver::PressKey(dialog_driver::FocusOf(d), VK_ESCAPE); }, 2},
      {"Enter", [](HWND d) { dialog_driver::PressKey(dialog_driver::FocusOf(d), VK_RETURN); }, 2},
      {"the close box", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, 2},
      {"Alt+F4",
       [](HWND d) {
         // Bit 29 of lParam says Alt is held and the low word is a repeat count of 1; the release
         // adds bits 30 and 31.
         PostMessageA(dialog_driver::FocusOf(d), WM_SYSKEYDOWN, VK_F4, 0x20000001);
         PostMessageA(dialog_driver::FocusOf(d), WM_SYSKEYUP, VK_F4, 0xE0000001);
       },
       2},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.answer), c.result) << c.how;
}

TEST_F(LicenceTest, ShowsTheProductsTextReadOnlyAndScrolling) {
  std::string shown;
  LONG_PTR editStyle = 0;
  bool anyTabStop = false;
  LRESULT defaultId = 0;
  SCROLLINFO scroll = {};
  int erasedWhenOpen = 0;
  POINT centre = {};
  Show([&](HWND dialog) {
    HWND edit = GetDlgItem(dialog, LICENCE_TEXT);
    shown = dialog_driver::WindowText(edit);
    editStyle = GetWindowLongPtrA(edit, GWL_STYLE);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (GetWindowLongPtrA(child, GWL_STYLE) & WS_TABSTOP) anyTabStop = true;
    defaultId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    scroll.cbSize = sizeof scroll;
    scroll.fMask = SIF_ALL;
    GetScrollInfo(edit, SB_VERT, &scroll);
    RECT frame;
    GetWindowRect(dialog, &frame);
    centre = {(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
    // Typing, deleting, cutting and pasting, as keys reach a focused edit, change nothing.
    OpenClipboard(nullptr);
    EmptyClipboard();
    // Six bytes hold the five letters of "typed" and the terminator CF_TEXT needs. Once
    // SetClipboardData succeeds the system owns the memory, so it is not freed here.
    HGLOBAL paste = GlobalAlloc(GMEM_MOVEABLE, 6);
    StrCopy(static_cast<char*>(GlobalLock(paste)), "typed");
    GlobalUnlock(paste);
    SetClipboardData(CF_TEXT, paste);
    CloseClipboard();
    // With 40 characters selected, delete, cut and clear each have something to remove; without a
    // selection, unchanged text would prove little.
    SendMessageA(edit, EM_SETSEL, 0, 40);
    SendMessageA(edit, WM_KEYDOWN, VK_DELETE, 1);
    for (char c : std::string("x\b\r"))
      SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
    SendMessageA(edit, WM_CUT, 0, 0);
    SendMessageA(edit, WM_PASTE, 0, 0);
    SendMessageA(edit, WM_CLEAR, 0, 0);
    EXPECT_EQ(dialog_driver::WindowText(edit), shown);
    // The modify flag also catches an edit that was changed and then put back.
    EXPECT_FALSE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
    // The dialog asked for the setup screen behind it to be repainted as it opened.
    for (DWORD start = GetTickCount(); !erased && GetTickCount() - start < 5000;) Sleep(20);
    // Still zero if the five seconds ran out, which fails the check after the dialog has closed.
    erasedWhenOpen = erased;
    dialog_driver::Click(dialog, LICENCE_DECLINE);
  });

  EXPECT_EQ(shown, kQxTarvLicence);
  // The line above compares the text with its own source, so this length is what notices a change
  // to the constant itself.
  EXPECT_EQ(shown.size(), 2499u);
  EXPECT_TRUE(editStyle & ES_MULTILINE);
  EXPECT_TRUE(editStyle & ES_READONLY);
  EXPECT_TRUE(editStyle & WS_VSCROLL);
  EXPECT_FALSE(editStyle & (ES_AUTOHSCROLL | WS_HSCROLL));  // long lines wrap
  EXPECT_FALSE(anyTabStop);
  EXPECT_EQ(LOWORD(defaultId), IDCANCEL);
  EXPECT_EQ(HIWORD(defaultId), DC_HASDEFID);
  // Both ends of the scroll range count, hence the 1: a range of 0 to 99 is 100 lines.
  EXPECT_GT(scroll.nMax - scroll.nMin + 1, static_cast<int>(scroll.nPage));  // more than one page
  EXPECT_GT(erasedWhenOpen, 0);
  // Halving whole pixels can drop a half, so one pixel of difference is allowed.
  EXPECT_NEAR(centre.x, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR(centre.y, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
}

TEST_F(LicenceTest, EmptyTextShowsAnEmptyBoxWithWorkingButtons) {
  product.licence = "";
  // A starting value that is not empty tells an empty box from an action that never ran.
  std::string shown = "not read";
  EXPECT_EQ(Show([&](HWND dialog) {
              shown = dialog_driver::ItemText(dialog, LICENCE_TEXT);
              dialog_driver::Click(dialog, LICENCE_ACCEPT);
            }),
            1);
  EXPECT_EQ(shown, "");
}
}  // namespace

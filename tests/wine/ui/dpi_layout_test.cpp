// Every dialog of the user interface and the setup screen at 96, 144 and 192 DPI. Wine shows a
// program at the display's DPI (LogPixels, read when the program starts), so each DPI gets a
// run of this program of its own, which opens each dialog for real and checks its layout from
// the controls' rectangles (tests/wine/dialog_layout.h), and draws the setup screen.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/product_descriptor.h"
#include "core/setup_context.h"
#include "support/text.h"
#include "tests/wine/child_run.h"
#include "tests/wine/dialog_driver.h"
#include "tests/wine/dialog_layout.h"
#include "ui/control_ids.h"
#include "ui/directories.h"
#include "ui/licence.h"
#include "ui/message_box.h"
#include "ui/progress_dialog.h"
#include "ui/setup_screen.h"

namespace {
using dialog_driver::Driver;

const int kDpis[] = {96, 144, 192};

// The DPI this run was started for; 0 in the parent run.
int ChildDpi() {
  const char* value = std::getenv("QX_CHILD");
  return value ? std::atoi(value) : 0;
}

LRESULT CALLBACK ScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) return PaintSetupScreen(window), 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

// The setup screen drawn into a window and read back, boiled down to one number.
uint64_t SetupScreenDigest() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ScreenProc;
  windowClass.hInstance = moduleInstance;
  windowClass.lpszClassName = "DpiScreen";
  RegisterClassA(&windowClass);
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  BuildSetupScreen("QX Tarv Setup", "QX Tarv Trial Edition", "Version 1.0 (Release 1.0.0.006)");
  HWND window = CreateWindowExA(0, "DpiScreen", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                moduleInstance, nullptr);
  UpdateWindow(window);
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB};
  HDC windowDC = GetDC(window), memory = CreateCompatibleDC(windowDC);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, width, height, windowDC, 0, 0, SRCCOPY);
  GdiFlush();
  uint64_t digest = 14695981039346656037ull;  // FNV-1a over the pixels' colours
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
    digest = (digest ^ (static_cast<const uint32_t*>(bits)[i] & 0xFFFFFF)) * 1099511628211ull;
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(window, windowDC);
  DestroyWindow(window);
  ReleaseSetupScreen();
  return digest;
}

// Each DPI in a run of its own; the setup screen's picture of this run (at the base prefix's
// 96 DPI) goes with it, for the child to compare its own with.
TEST(AtEveryDpi, EveryDialogAndTheSetupScreenAreLaidOutForIt) {
  moduleInstance = GetModuleHandleA(nullptr);
  HDC screen = GetDC(nullptr);
  ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96) << "the parent runs at the base prefix's DPI";
  ReleaseDC(nullptr, screen);
  SetEnvironmentVariableA("QX_SCREEN_DIGEST", std::to_string(SetupScreenDigest()).c_str());
  for (DWORD dpi : kDpis) {
    SCOPED_TRACE(dpi);
    EXPECT_EQ(child_run::RunWith("Control Panel\\Desktop", "LogPixels", REG_DWORD, &dpi, sizeof dpi, "AtThisDpi.*",
                                 std::to_string(dpi)),
              0);
  }
}

class Product final : public ProductDescriptor {
 public:
  const char* GetProductName() override { return "QX Tarv"; }
  const char* GetProductTitle() override { return "QX Tarv Trial Edition"; }
  const char* GetVersionText() override { return "Version 1.0 (Release 1.0.0.006)"; }
  const char* GetRegistryName() override { return "QX Tarv"; }
  const char* GetBaseName() override { return "QXTarv"; }
  const char* GetLicenseText() override {
    return "Read this licence through to its end before you install the product.\r\n\r\n"
           "1. You may install the product on one computer.\r\n2. You may not sell it.";
  }
  uint32_t GetFlags() override { return 39; }
  bool BeforeInstall() override { return true; }
  int32_t GetExtraStepCount() override { return 2; }
  bool CopyExtraFiles() override { return true; }
  void AfterInstall(HKEY) override {}
} product;

class AtThisDpi : public testing::Test {
 public:
  void SetUp() override {
    dpi_ = ChildDpi();
    if (!dpi_) GTEST_SKIP() << "run by AtEveryDpi for each DPI";
    moduleInstance = GetModuleHandleA(nullptr);
    InitCaseTable();
    LoadFreeSpaceFunction();
    InitCommonControls();
    context.descriptor = &product;
    StrCopy(context.productName, product.GetProductName());
    StrCopy(messageCaption, "QX Tarv Setup");
    context.mainWindow = nullptr;
  }

  // The dialog's layout, and the dialog on the screen.
  void Check(HWND dialog, const std::string& what) {
    EXPECT_TRUE(IsWindowVisible(dialog)) << what << ": its controls are looked at as they are shown";
    std::vector<std::string> problems = dialog_layout::Problems(dialog);
    EXPECT_TRUE(problems.empty()) << what << " at " << dpi_ << " DPI:\n" << dialog_layout::Joined(problems);
    RECT frame;
    GetWindowRect(dialog, &frame);
    EXPECT_TRUE(frame.left >= 0 && frame.top >= 0 && frame.right <= GetSystemMetrics(SM_CXSCREEN) &&
                frame.bottom <= GetSystemMetrics(SM_CYSCREEN))
        << what << " leaves the screen at " << dpi_ << " DPI";
    ++checked_;
  }

  int dpi_ = 0;
  int checked_ = 0;
};

TEST_F(AtThisDpi, TheDisplayHasIt) {
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), dpi_);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi_);
  ReleaseDC(nullptr, screen);
}

TEST_F(AtThisDpi, MessageBoxes) {
  struct Box {
    const char* what;
    const char* text;
    const char* buttons[3];
    int defaultButton, iconId;
  } boxes[] = {
      {"the error box", "Cannot Access Source Files.", {"OK"}, 1, 32513},
      {"the final message", "QX Tarv Trial Edition successfully installed.", {"OK"}, 1, 32516},
      {"the service question", "The QX Tarv service is running.\r\nSetup will stop it.", {"Continue", "Cancel"}, 1, 151},
      {"the cancel question",
       "Do you want to cancel the installation?\r\n\r\nEverything installed so far will be removed.", {"Yes", "No"}, 2,
       32514},
      {"a box of five lines and three buttons", "one\r\ntwo\r\nthree\r\nfour\r\nfive", {"Yes", "No", "Later"}, 3, 32515},
      {"a box widened to a long line", "C:\\Program Files\\QX Tarv\\QXTARVR.EXE could not be written.", {"OK"}, 1,
       32513},
  };
  for (const Box& box : boxes) {
    Driver driver(messageCaption, [&](HWND dialog) {
      Check(dialog, box.what);
      dialog_driver::Click(dialog, MSGBOX_BUTTON1);
    }, "#32770");
    EXPECT_EQ(ShowMessageBox(nullptr, box.text, box.buttons[0], box.buttons[1], box.buttons[2], box.defaultButton,
                             box.iconId),
              1)
        << box.what;
    driver.join();
  }
  EXPECT_EQ(checked_, static_cast<int>(std::size(boxes)));
}

TEST_F(AtThisDpi, TheLicence) {
  Driver driver("User License Agreement", [&](HWND dialog) {
    Check(dialog, "the licence");
    dialog_driver::Click(dialog, LICENCE_DECLINE);
  }, "#32770");
  EXPECT_EQ(ShowLicence(nullptr), 2);
  driver.join();
  EXPECT_EQ(checked_, 1);
}

TEST_F(AtThisDpi, TheDirectories) {
  Driver driver("Select Locations", [&](HWND dialog) {
    Check(dialog, "the directories");
    dialog_driver::Click(dialog, IDCANCEL);
  }, "#32770");
  EXPECT_FALSE(ChooseDirectories(nullptr));
  driver.join();
  EXPECT_EQ(checked_, 1);
}

AtThisDpi* running;
TEST_F(AtThisDpi, TheProgress) {
  // The copy runs in the dialog, once it is shown: it looks at the dialog and is done.
  running = this;
  EXPECT_EQ(ProgressDialog(nullptr, [] {
              running->Check(context.progressDialog, "the progress");
              return true;
            }),
            1);
  EXPECT_EQ(checked_, 1);
}

// The setup screen is drawn in the screen's pixels, its fonts sized from the screen's height:
// the same picture at every DPI.
TEST_F(AtThisDpi, TheSetupScreenIsTheSamePicture) {
  const char* expected = std::getenv("QX_SCREEN_DIGEST");
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(std::to_string(SetupScreenDigest()), expected);
}

}  // namespace

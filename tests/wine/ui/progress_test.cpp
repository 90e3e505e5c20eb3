// The progress dialog under Wine: its template, the bar's position after every step, its
// result after a whole and a failed copy, and the keys that would close another dialog.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/registry.h"
#include "install/extraction.h"
#include "tests/wine/install/fixture.h"
#include "ui/control_ids.h"
#include "ui/progress_dialog.h"

using namespace fixture;

namespace {

// What the dialog and its bar went through, watched by subclassing both while it opens.
struct Observed {
  std::vector<int> positions;  // the bar's position after each step
  int cancelCommands = 0;      // WM_COMMAND IDCANCEL reaching the dialog
  int closeRequests = 0;       // WM_SYSCOMMAND SC_CLOSE and WM_CLOSE
  WNDPROC dialogProcedure = nullptr;
  WNDPROC barProcedure = nullptr;
  void (*onStep)(int position) = nullptr;  // after each step
} observed;

LRESULT CALLBACK WatchBar(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CallWindowProcA(observed.barProcedure, bar, message, wParam, lParam);
  if (message == PBM_STEPIT) {
    observed.positions.push_back(static_cast<int>(CallWindowProcA(observed.barProcedure, bar, PBM_GETPOS, 0, 0)));
    if (observed.onStep) observed.onStep(observed.positions.back());
  }
  return result;
}

LRESULT CALLBACK WatchDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) ++observed.cancelCommands;
  if ((message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) || message == WM_CLOSE) ++observed.closeRequests;
  return CallWindowProcA(observed.dialogProcedure, dialog, message, wParam, lParam);
}

void WatchProgressDialog() {
  HWND dialog = context.progressDialog;
  HWND bar = GetDlgItem(dialog, PROGRESS_BAR);
  observed.dialogProcedure =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchDialog)));
  observed.barProcedure =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchBar)));
}

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngine();
    observed = Observed{};
    std::string testName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    programDir_ = "C:\\progress\\" + testName + "\\";
    MakeDirectories(programDir_);
    SetText(context.programDir, programDir_);
    SetText(context.dataDir, "");
    SetText(context.baseName, "ExTest");
    SetText(context.uninstallerName, "unins.exe");
    SetText(context.registryName, "Progress " + testName);
    context.descriptor = &product_;
    context.mainWindow = nullptr;
    context.progressDialog = nullptr;
    HKEY productKey;
    CreateRegistryKey(HKEY_LOCAL_MACHINE, ProductKeyPath(context.registryName).c_str(), productKey);
    CreateRegistryKey(productKey, "Installed", context.installedKey);
    RegCloseKey(productKey);
    for (HKEY& subkey : context.installedSubkeys) subkey = nullptr;
    product_.flags = HasHelp | HelpIsProgram;
    product_.onStepCount = WatchProgressDialog;
    product_.copyExtra = [] { return ExtractFile("EXTRA.DLL", false, true); };
  }

  void TearDown() override {
    for (HKEY& subkey : context.installedSubkeys) {
      if (subkey) RegCloseKey(subkey);
      subkey = nullptr;
    }
    RegCloseKey(context.installedKey);
  }

  int Run(std::vector<std::string>& texts) {
    BoxWatcher watcher;
    int result = ProgressDialog(nullptr, CopyProductFiles);
    texts = watcher.Texts();
    return result;
  }

  TestProduct product_;
  std::string programDir_;
};

const Payload& WholePayload() {
  static const Payload payload({Stored("brnq.exe", "uninstaller"), Stored("extest.exe", "main"),
                                Stored("extesth.exe", "help"), Stored("extra.dll", "extra")});
  return payload;
}

TEST_F(Progress, AWholeCopyStepsTheBarOncePerFileAndEndsWith1) {
  WholePayload().Install();
  struct Seen {
    int maximum = 0;
    std::string label, barClass;
    LONG style = 0;
    RECT frame{};
  } seen;
  auto extract = product_.copyExtra;
  product_.copyExtra = [&] {
    HWND dialog = context.progressDialog;
    seen.maximum = static_cast<int>(SendDlgItemMessageA(dialog, PROGRESS_BAR, PBM_GETRANGE, FALSE, 0));
    char text[64] = "";
    GetWindowTextA(FindWindowExA(dialog, nullptr, "Static", nullptr), text, sizeof text);
    seen.label = text;
    GetClassNameA(GetDlgItem(dialog, PROGRESS_BAR), text, sizeof text);
    seen.barClass = text;
    seen.style = GetWindowLongA(dialog, GWL_STYLE);
    GetWindowRect(dialog, &seen.frame);
    return extract();
  };
  std::vector<std::string> texts;
  EXPECT_EQ(Run(texts), 1);
  EXPECT_EQ(texts, std::vector<std::string>{});
  EXPECT_EQ(observed.positions, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(seen.maximum, 2 + 5);
  EXPECT_EQ(seen.label, "Copying Files ...");
  EXPECT_EQ(seen.barClass, "msctls_progress32");
  EXPECT_TRUE(seen.style & WS_POPUP);
  EXPECT_TRUE(seen.style & WS_BORDER);
  EXPECT_NE(seen.style & WS_CAPTION, static_cast<LONG>(WS_CAPTION));
  // Centred on the screen.
  EXPECT_NEAR(seen.frame.left + seen.frame.right, GetSystemMetrics(SM_CXSCREEN), 1);
  EXPECT_NEAR(seen.frame.top + seen.frame.bottom, GetSystemMetrics(SM_CYSCREEN), 1);
  for (const char* name : {"unins.exe", "ExTest.exe", "ExTesth.exe", "EXTRA.DLL"})
    EXPECT_TRUE(FileExists(programDir_ + name)) << name;
  EXPECT_FALSE(IsWindow(context.progressDialog));
}

TEST_F(Progress, AFailureInTheFirstFileEndsWith2AndTheBarAt3) {
  static const Payload payload({Stored("extest.exe", "main"), Stored("extesth.exe", "help"),
                                Stored("extra.dll", "extra")});
  payload.Install();
  std::vector<std::string> texts;
  EXPECT_EQ(Run(texts), 2);
  EXPECT_EQ(texts, std::vector<std::string>{"The unins.exe cannot be installed because the source is missing."});
  EXPECT_EQ(observed.positions, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(product_.copyExtraCalls, 0);
  EXPECT_FALSE(FileExists(programDir_ + "ExTest.exe"));
}

TEST_F(Progress, AFailedExtraCopyEndsWith2) {
  static const Payload payload({Stored("brnq.exe", "uninstaller"), Stored("extest.exe", "main"),
                                Stored("extesth.exe", "help")});
  payload.Install();
  std::vector<std::string> texts;
  EXPECT_EQ(Run(texts), 2);
  EXPECT_EQ(texts, std::vector<std::string>{"The EXTRA.DLL cannot be installed because the source is missing."});
  EXPECT_EQ(observed.positions, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Progress, AnAddOnCountsOnlyItsExtraFiles) {
  WholePayload().Install();
  product_.flags = AddOn;
  product_.extraSteps = 1;
  SetText(context.baseName, "");
  int maximum = 0;
  auto extract = product_.copyExtra;
  product_.copyExtra = [&] {
    maximum = static_cast<int>(SendDlgItemMessageA(context.progressDialog, PROGRESS_BAR, PBM_GETRANGE, FALSE, 0));
    return extract();
  };
  std::vector<std::string> texts;
  EXPECT_EQ(Run(texts), 1);
  EXPECT_EQ(texts, std::vector<std::string>{});
  EXPECT_EQ(maximum, 1 + 2);
  EXPECT_EQ(observed.positions, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(FileExists(programDir_ + "unins.exe"));
}

const char kCancelQuestion[] =
    "Do you want to cancel the installation?\r\n\r\nEverything installed so far will be removed.";

// Escape and Alt+F4 reach the dialog before its timer starts the copy (they are queued while
// it opens): they ask once whether to cancel, and the answer yes stops the copy in its first
// file, which is not left behind; the dialog ends with 2.
TEST_F(Progress, EscapeAndAltF4AskOnceAndCancel) {
  WholePayload().Install();
  product_.onStepCount = [] {
    WatchProgressDialog();
    HWND dialog = context.progressDialog;
    PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageA(dialog, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    PostMessageA(dialog, WM_SYSKEYDOWN, VK_F4, 0x203E0001);
    PostMessageA(dialog, WM_SYSKEYUP, VK_F4, 0xE03E0001);
  };
  std::vector<std::string> texts;
  EXPECT_EQ(Run(texts), 2);
  EXPECT_EQ(texts, std::vector<std::string>{kCancelQuestion});
  EXPECT_TRUE(CopyCancelled());
  EXPECT_GE(observed.cancelCommands, 1);
  EXPECT_GE(observed.closeRequests, 1);
  EXPECT_EQ(product_.copyExtraCalls, 0);
  EXPECT_EQ(FileNames(programDir_), std::vector<std::string>{});
}

// The copy handles the thread's messages while it runs. What comes then, another timer message
// of the copy's timer, the cancel command and close requests, neither starts the copy again nor
// ends the dialog before the copy has: they ask once, and the copy stops after the file it is
// writing, without a failure's message.
TEST_F(Progress, MessagesHandledDuringTheCopyAskOnceAndStopIt) {
  WholePayload().Install();
  auto extract = product_.copyExtra;
  product_.copyExtra = [&] {
    HWND dialog = context.progressDialog;
    PostMessageA(dialog, WM_TIMER, 111, 0);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    bool extracted = extract();  // handles them once its file is written
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)));
    return extracted;
  };
  std::vector<std::string> texts;
  EXPECT_EQ(Run(texts), 2);
  EXPECT_EQ(texts, std::vector<std::string>{kCancelQuestion});
  EXPECT_EQ(product_.copyExtraCalls, 1);
  EXPECT_GE(observed.cancelCommands, 1);
  EXPECT_GE(observed.closeRequests, 1);
  EXPECT_EQ(observed.positions, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// A quit message that comes during the copy belongs to the loop that runs the dialogs: it is
// there again once the copy has emptied the queue.
TEST_F(Progress, AQuitMessageDuringTheCopyIsKeptForItsLoop) {
  WholePayload().Install();
  auto extract = product_.copyExtra;
  bool quitKept = false;
  product_.copyExtra = [&] {
    PostQuitMessage(7);
    bool extracted = extract();
    MSG message;
    quitKept = PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && message.wParam == 7;
    return extracted;
  };
  std::vector<std::string> texts;
  EXPECT_EQ(Run(texts), 1);
  EXPECT_TRUE(quitKept);
}

// The main program and the extra file as large LZMA entries (numbered_lines.sh made their
// stream), behind a method table; the other files stored.
const Payload& LzmaPayload() {
  static const Payload payload = [] {
    FILE* file = std::fopen(QX_NUMBERED_LINES, "rb");
    std::vector<uint8_t> stream = {0x5D, 0x00, 0x00, 0x10, 0x00};  // lc 3, lp 0, pb 2; 1 MiB
    int c;
    while (file && (c = std::fgetc(file)) != EOF) stream.push_back(static_cast<uint8_t>(c));
    if (file) std::fclose(file);
    uint32_t size = 0;
    for (int line = 1; line <= QX_NUMBERED_LINE_COUNT; ++line)
      size += static_cast<uint32_t>(std::to_string(line).size()) + sizeof " of a large file\r\n" - 1 + 5;
    Entry methods{"", {kMethodDeflate, kMethodDeflate, kMethodLzma, kMethodDeflate, kMethodLzma}, 5};
    return Payload({methods, Stored("brnq.exe", "uninstaller"), Compressed("extest.exe", stream, size),
                    Stored("extesth.exe", "help"), Compressed("extra.dll", stream, size)});
  }();
  return payload;
}

// Escape and a click on Cancel that come while an LZMA entry is being decoded reach the
// dialog as they do during any other file: each asks whether to cancel, and yes stops the
// copy after that file, the dialog ending with 2. They are posted as the bar steps for the
// entry, so the first to see them is the copy of the entry itself.
TEST_F(Progress, EscapeAndCancelDuringAnLzmaEntryAskAndStopTheCopy) {
  struct Case {
    const char* what;
    void (*press)(HWND dialog);
  };
  const Case cases[] = {
      {"Escape", [](HWND dialog) {
         PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
         PostMessageA(dialog, WM_KEYUP, VK_ESCAPE, 0xC0010001);
       }},
      {"a click on Cancel", [](HWND dialog) {
         HWND button = GetDlgItem(dialog, IDCANCEL);
         PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
         PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
       }},
  };
  static void (*press)(HWND) = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LzmaPayload().Install();
    for (const char* name : {"unins.exe", "ExTest.exe", "ExTesth.exe", "EXTRA.DLL"}) DeleteFileA((programDir_ + name).c_str());
    observed = Observed{};
    product_.copyExtraCalls = 0;
    press = c.press;
    product_.onStepCount = [] {
      WatchProgressDialog();
      // The bar's fourth position is the main program's step, taken just before its copy.
      observed.onStep = [](int position) {
        if (position == 4) press(context.progressDialog);
      };
    };
    std::vector<std::string> texts;
    EXPECT_EQ(Run(texts), 2);
    EXPECT_EQ(texts, std::vector<std::string>{kCancelQuestion});
    EXPECT_TRUE(CopyCancelled());
    EXPECT_EQ(observed.cancelCommands, 1);
    EXPECT_EQ(product_.copyExtraCalls, 0);
    EXPECT_EQ(observed.positions, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(FileExists(programDir_ + "ExTesth.exe"));
  }
}

// A quit message that comes while an LZMA entry is decoded is kept for the loop that runs the
// dialogs, as during any other file.
TEST_F(Progress, AQuitMessageDuringAnLzmaEntryIsKeptForItsLoop) {
  LzmaPayload().Install();
  bool quitKept = false;
  product_.copyExtra = [&] {
    PostQuitMessage(7);
    bool extracted = ExtractFile("EXTRA.DLL", false, true);
    MSG message;
    quitKept = PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && message.wParam == 7;
    return extracted;
  };
  std::vector<std::string> texts;
  EXPECT_EQ(Run(texts), 1);
  EXPECT_TRUE(quitKept);
  EXPECT_EQ(ReadFileText(programDir_ + "EXTRA.DLL")->size(), ReadFileText(programDir_ + "ExTest.exe")->size());
}

}  // namespace

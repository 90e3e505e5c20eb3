// The product's main and help programs, started as the shortcuts start them: their windows,
// what they show, their icon, and that they close cleanly.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {
// Used twice for a program: once for its window to appear and once for its process to end, so the
// two waits together can take 30 seconds.
constexpr DWORD kPatienceMs = 15000;
const char kProgramFolder[] = "C:\\Program Files\\QX Tarv\\";
// On another drive than the program folder, so neither text contains the other and a substring
// match cannot take one for the other.
const char kDataFolder[] = "D:\\QX Data\\";

// WM_GETTEXT is sent explicitly because GetWindowText does not fetch the text of a control in
// another process. A window that is missing or does not answer within 5 seconds gives an empty
// string, and a text beyond 4095 characters is cut.
std::string TextOf(HWND window) {
  char text[4096] = "";
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &result);
  return text;
}

// Carries the process id into the EnumWindows callback and the window out of it; found stays null
// when nothing matches.
struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM parameter) {
  auto* s = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // TRUE goes on to the next window. Hidden windows are passed over, so a window that is created
  // but not yet shown is left for a later round of polling.
  if (owner != s->process || !IsWindowVisible(window)) return TRUE;
  s->found = window;
  return FALSE;
}

BOOL CALLBACK CollectText(HWND child, LPARAM parameter) {
  reinterpret_cast<std::vector<std::string>*>(parameter)->push_back(TextOf(child));
  return TRUE;
}

// A product program running with its window up.
class Program {
 public:
  // Starts the program and polls for its first visible top-level window. When the start fails or
  // time runs out, window() stays null, which is why the tests assert it before anything else.
  explicit Program(const char* file) {
    // With no separate application name, the program is taken from the command line, and the
    // quotes keep a path with spaces in one piece.
    std::string command = std::string("\"" QX_PROGRAMS_DIR "/") + file + "\"";
    STARTUPINFOA startup = {sizeof startup};
    started_ =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_);
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // it is 512 ms.
    while (started_ && !window_ && GetTickCount() - start < kPatienceMs) {
      Search search = {process_.dwProcessId, nullptr};
      EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
      window_ = search.found;
      if (!window_) Sleep(20);
    }
  }
  ~Program() {
    if (!started_) return;
    // The zero wait only asks whether the process has ended. A test that stopped at a failed
    // assertion has not closed the program, and it must not run on into the next test.
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  HWND window() const { return window_; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    // Goes through the nested child windows too; controls without text add empty strings.
    EnumChildWindows(window_, CollectText, reinterpret_cast<LPARAM>(&texts));
    return texts;
  }
  // The exit code once the program has ended, or -1.
  long ExitCode() const {
    // Waits for the end first, since a running process would report STILL_ACTIVE as its code. The
    // tests therefore ask the window to close before they call this.
    if (WaitForSingleObject(process_.hProcess, kPatienceMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_ = {};
  HWND window_ = nullptr;
};

// A text counts when it merely contains the wanted one, but the match must lie within a single
// control's text.
bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t.find(text) != std::string::npos) return true;
  return false;
}

// The program's icon, as its window and the shell load it: icon group 151, its only one.
bool HasIconGroup151(const char* file) {
  // Mapped as data, the program's code does not run and its imports are not resolved; only its
  // resources can be read.
  HMODULE image = LoadLibraryExA((std::string(QX_PROGRAMS_DIR "/") + file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!image) return false;
  HICON icon = LoadIconA(image, MAKEINTRESOURCEA(151));
  // Looked up while the file is still mapped; after FreeLibrary the module handle is no longer
  // valid.
  bool found = icon && FindResourceA(image, MAKEINTRESOURCEA(151), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
  FreeLibrary(image);
  return found;
}

// Must run before the program starts. A null dataLocation writes no such value but does not remove
// an old one, so the tests delete the key when they finish.
void WriteProductKey(const char* location, const char* dataLocation) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\QX Software\\QX Tarv", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The length counts the terminating null, which belongs to the data of a REG_SZ value.
  RegSetValueExA(key, "Location", 0, REG_SZ, reinterpret_cast<const BYTE*>(location), lstrlenA(location) + 1);
  if (dataLocation)
    RegSetValueExA(key, "DataLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(dataLocation),
                   lstrlenA(dataLocation) + 1);
  RegCloseKey(key);
}

// RegDeleteKey refuses a key that has subkeys, so the inner key goes first. Results are ignored,
// which lets a test call this when no key exists.
void DeleteProductKey() {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\QX Software\\QX Tarv");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\QX Software");
}

TEST(MainProgram, ShowsTitleVersionAndBothFoldersAndClosesWithItsButton) {
  WriteProductKey(kProgramFolder, kDataFolder);
  Program program("qxtarv.exe");
  ASSERT_TRUE(program.window());
  EXPECT_EQ(TextOf(program.window()), "QX Tarv Trial Edition");
  std::vector<std::string> texts = program.Texts();
  EXPECT_TRUE(Contains(texts, "Version 1.0 (Release 1.0.0.006)"));
  EXPECT_TRUE(Contains(texts, kProgramFolder));
  EXPECT_TRUE(Contains(texts, kDataFolder));
  EXPECT_TRUE(HasIconGroup151("qxtarv.exe"));

  // Posted rather than sent, so the test does not wait inside the program's click handling; the
  // wait is left to ExitCode.
  PostMessageA(GetDlgItem(program.window(), IDOK), BM_CLICK, 0, 0);
  EXPECT_EQ(program.ExitCode(), 0);
  DeleteProductKey();
}

TEST(MainProgram, WithoutADataLocationShowsTheProgramFolderForTheDataAndClosesOnEscape) {
  WriteProductKey(kProgramFolder, nullptr);
  Program program("qxtarv.exe");
  ASSERT_TRUE(program.window());
  std::vector<std::string> texts = program.Texts();
  int shown = 0;
  // Compares whole texts, unlike Contains, and adds one for each control that shows exactly the
  // folder: one for the program files, one for the data.
  for (const std::string& t : texts) shown += t == kProgramFolder;
  EXPECT_EQ(shown, 2) << "the data files go with the program files";

  HWND button = GetDlgItem(program.window(), IDOK);
  // Posted so that the key passes through the program's message loop, where dialog keys are
  // handled; a sent message would go straight to the button's window procedure. The 1 is the
  // repeat count.
  PostMessageA(button, WM_KEYDOWN, VK_ESCAPE, 1);
  // The two top bits mark a key that was down and is now released; the low 1 is again the repeat
  // count.
  PostMessageA(button, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  EXPECT_EQ(program.ExitCode(), 0);
  DeleteProductKey();
}

TEST(MainProgram, NotInstalledSaysSoInsteadOfAFolder) {
  // Clears the key at the start, since this test depends on its absence and an earlier test may
  // have stopped before its own cleanup.
  DeleteProductKey();
  Program program("qxtarv.exe");
  ASSERT_TRUE(program.window());
  std::vector<std::string> texts = program.Texts();
  int notRecorded = 0;
  for (const std::string& t : texts) notRecorded += t == "(not recorded)";
  EXPECT_EQ(notRecorded, 2);
  PostMessageA(program.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(program.ExitCode(), 0);
}

// The system's font size, as a program reads it when it starts (dots per inch; 96 is the
// normal size, and the value's absence means it too).
void SetSystemFontSize(int dpi) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  DWORD value = static_cast<DWORD>(dpi);
  // Affects programs started afterwards, so it has to be written before the Program object is
  // made.
  RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// The default GUI font as a program started at that font size gets it: scaled from this
// process's own (96 dots per inch).
HFONT GuiFontAt(int dpi) {
  LOGFONTA font = {};
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  // Scales the sign along with the height: -11 at 120 dots per inch gives -13.75, which MulDiv
  // rounds to -14.
  font.lfHeight = MulDiv(font.lfHeight, dpi, 96);
  // The caller owns the font and must delete it.
  return CreateFontIndirectA(&font);
}

SIZE TextExtent(HFONT font, const std::string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE size = {};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The earlier font goes back before the release, so that the caller's font is no longer selected
  // and can be deleted.
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  return size;
}

// A control's rectangle in its window's client coordinates.
RECT ChildRect(HWND window, int id) {
  RECT rect = {};
  GetWindowRect(GetDlgItem(window, id), &rect);
  // Treats the rectangle as two points, its top left and bottom right corners, and maps both from
  // the screen to the window.
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

TEST(MainProgram, KeepsEachLabelClearOfItsValueAtEverySystemFontSize) {
  // Numbered on from 102 to 105, each value right after its label; the checks below rely on this
  // when they use label + 1.
  enum { kProgramFolderLabel = 102, kProgramFolderValue, kDataFolderLabel, kDataFolderValue };
  WriteProductKey(kProgramFolder, kDataFolder);
  for (int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " dots per inch");
    // A new program is started for each size because the setting is read at the start.
    SetSystemFontSize(dpi);
    Program program("qxtarv.exe");
    ASSERT_TRUE(program.window());
    HWND window = program.window();
    HFONT font = GuiFontAt(dpi);
    for (int label : {kProgramFolderLabel, kDataFolderLabel}) {
      std::string text = TextOf(GetDlgItem(window, label));
      SCOPED_TRACE(text);
      RECT labelRect = ChildRect(window, label), valueRect = ChildRect(window, label + 1);
      SIZE extent = TextExtent(font, text);
      EXPECT_GE(labelRect.right - labelRect.left, extent.cx) << "the label is cut off";
      EXPECT_GE(labelRect.bottom - labelRect.top, extent.cy) << "the label's row is lower than its text";
      // A space's width at least between the label's last letter and the value's first.
      EXPECT_GE(valueRect.left - (labelRect.left + extent.cx), TextExtent(font, " ").cx) << "the label runs into its value";
      EXPECT_EQ(valueRect.top, labelRect.top) << "the value is on its label's row";
    }
    RECT programRow = ChildRect(window, kProgramFolderLabel), dataRow = ChildRect(window, kDataFolderLabel);
    RECT close = ChildRect(window, IDOK), client = {};
    GetClientRect(window, &client);
    EXPECT_LE(programRow.bottom, dataRow.top) << "the two rows overlap";
    EXPECT_LE(dataRow.bottom, close.top) << "the data row runs into the Close button";
    EXPECT_LE(close.bottom, client.bottom) << "the Close button is outside the window";
    EXPECT_LE(ChildRect(window, kDataFolderValue).right, client.right);
    // Control 100 is the title, so control 0 must end before the title begins.
    EXPECT_LT(ChildRect(window, 0).right, ChildRect(window, 100).left) << "the title runs into the icon";
    for (int line : {100, 101}) {  // the title and the version, each on one line
      RECT rect = ChildRect(window, line);
      SIZE extent = TextExtent(font, TextOf(GetDlgItem(window, line)));
      EXPECT_GE(rect.right - rect.left, extent.cx) << TextOf(GetDlgItem(window, line)) << " is cut off";
      EXPECT_LE(rect.right, client.right);
    }
    DeleteObject(font);
    PostMessageA(window, WM_CLOSE, 0, 0);
    // Waits for the end before the next round changes the font size and starts another copy.
    EXPECT_EQ(program.ExitCode(), 0);
  }
  // Puts the normal size back, so that programs started by later tests are not scaled.
  SetSystemFontSize(96);
  DeleteProductKey();
}

// Writes no product key, as none of the texts expected here comes from it.
TEST(HelpProgram, ShowsTheHelpTextAndClosesWithTheCloseBox) {
  Program program("qxtarvh.exe");
  ASSERT_TRUE(program.window());
  EXPECT_EQ(TextOf(program.window()), "QX Tarv Help");
  std::vector<std::string> texts = program.Texts();
  // Both lines are searched as one string, so they must stand in the same control with CR LF
  // between them.
  EXPECT_TRUE(Contains(texts, "QX Tarv Trial Edition\r\nVersion 1.0 (Release 1.0.0.006)\r\n"));
  EXPECT_TRUE(Contains(texts, "QXTARVR"));
  EXPECT_TRUE(Contains(texts, "Uninstall QX Tarv"));
  EXPECT_TRUE(HasIconGroup151("qxtarvh.exe"));
  // The command that the title bar's close box issues, as opposed to a bare WM_CLOSE.
  PostMessageA(program.window(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(program.ExitCode(), 0);
}
}  // namespace

// The product's main and help programs, started as the shortcuts start them: their windows,
// what they show, their icon, and that they close cleanly.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {
constexpr DWORD kPatienceMs = 15000;
const char kProgramFolder[] = "C:\\Program Files\\QX Tarv\\";
const char kDataFolder[] = "D:\\QX Data\\";

std::string TextOf(HWND window) {
  char text[4096] = "";
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &result);
  return text;
}

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM parameter) {
  auto* s = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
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
  explicit Program(const char* file) {
    std::string command = std::string("\"" QX_PROGRAMS_DIR "/") + file + "\"";
    STARTUPINFOA startup = {sizeof startup};
    started_ =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_);
    DWORD start = GetTickCount();
    while (started_ && !window_ && GetTickCount() - start < kPatienceMs) {
      Search search = {process_.dwProcessId, nullptr};
      EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
      window_ = search.found;
      if (!window_) Sleep(20);
    }
  }
  ~Program() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  HWND window() const { return window_; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    EnumChildWindows(window_, CollectText, reinterpret_cast<LPARAM>(&texts));
    return texts;
  }
  // The exit code once the program has ended, or -1.
  long ExitCode() const {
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

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t.find(text) != std::string::npos) return true;
  return false;
}

// The program's icon, as its window and the shell load it: icon group 151, its only one.
bool HasIconGroup151(const char* file) {
  HMODULE image = LoadLibraryExA((std::string(QX_PROGRAMS_DIR "/") + file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!image) return false;
  HICON icon = LoadIconA(image, MAKEINTRESOURCEA(151));
  bool found = icon && FindResourceA(image, MAKEINTRESOURCEA(151), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
  FreeLibrary(image);
  return found;
}

void WriteProductKey(const char* location, const char* dataLocation) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\QX Software\\QX Tarv", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Location", 0, REG_SZ, reinterpret_cast<const BYTE*>(location), lstrlenA(location) + 1);
  if (dataLocation)
    RegSetValueExA(key, "DataLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(dataLocation),
                   lstrlenA(dataLocation) + 1);
  RegCloseKey(key);
}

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
  for (const std::string& t : texts) shown += t == kProgramFolder;
  EXPECT_EQ(shown, 2) << "the data files go with the program files";

  HWND button = GetDlgItem(program.window(), IDOK);
  PostMessageA(button, WM_KEYDOWN, VK_ESCAPE, 1);
  PostMessageA(button, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  EXPECT_EQ(program.ExitCode(), 0);
  DeleteProductKey();
}

TEST(MainProgram, NotInstalledSaysSoInsteadOfAFolder) {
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

TEST(HelpProgram, ShowsTheHelpTextAndClosesWithTheCloseBox) {
  Program program("qxtarvh.exe");
  ASSERT_TRUE(program.window());
  EXPECT_EQ(TextOf(program.window()), "QX Tarv Help");
  std::vector<std::string> texts = program.Texts();
  EXPECT_TRUE(Contains(texts, "QX Tarv Trial Edition\r\nVersion 1.0 (Release 1.0.0.006)\r\n"));
  EXPECT_TRUE(Contains(texts, "QXTARVR"));
  EXPECT_TRUE(Contains(texts, "Uninstall QX Tarv"));
  EXPECT_TRUE(HasIconGroup151("qxtarvh.exe"));
  PostMessageA(program.window(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(program.ExitCode(), 0);
}
}  // namespace

// Drives a packed setup under Wine as a person would: starts it, waits for each of its
// dialogs by title, reads what they show, presses their buttons, and checks how it ends.
//
//   e2e_driver COMMAND ARGS... [COMMAND ARGS...]...
//
//   start PATH              start the setup (the program is PATH, with the arguments of `args`)
//   args TEXT               the command line's arguments for the next start, as Windows passes them
//   ended CODE              the setup ends with exit code CODE (another setup's window may stay)
//   unseen CODE             the setup ends with exit code CODE without ever having shown a window
//                           (its top-level windows are looked at every 2 ms from the start on)
//   dialog TITLE            wait for the setup's next dialog; it must have this title
//   text NAME EXPECTED      the control NAME of the dialog shows exactly EXPECTED
//   hidden NAME             the control NAME of the dialog is absent or hidden
//   click NAME              press the button NAME of the dialog
//   progress                the progress dialog was seen on the way to the current dialog
//   exit CODE               the setup ends with exit code CODE and leaves no window behind
//                           (CODE|CODE...: any one of them, where the moment decides the step that refuses)
//   running NAME            a process whose program is NAME runs (within 20 seconds)
//   absent NAME             no process whose program is NAME runs (waits up to 10 s for one to end)
//   close NAME              close the windows of the program NAME as a person would; it must end
//   watch TOPIC             watch for the "QXINSTALL" announcement with this topic
//   announced yes|no        whether the announcement watched for has arrived
//   block NAME TITLE        hold a running service's shared block that never confirms a stop
//   foreign NAME TITLE      the same block, but made first by somebody else (no owner named)
//   lock PATH               keep PATH open with no sharing for the rest of the run
//   mutex NAME, event NAME  make the kernel object NAME first and hold it for the rest of the run
//   rename NAME TITLE       give the service NAME the display name TITLE
//   deny KEY                the key HKEY_LOCAL_MACHINE\KEY (made when absent) grants nobody any access
//   allow KEY               the key HKEY_LOCAL_MACHINE\KEY grants everybody all access again
//   hang TITLE              show a top-level window TITLE whose thread then sleeps: a hung program
//   within MS               the next dialog must appear within MS milliseconds of the setup's start
//   await PATH              do nothing until the file PATH exists (within 2 minutes)
//   shot PATH               save the whole screen as a 24-bit BMP file PATH
//   during WHEN ACTION      once the progress dialog is up, wait WHEN (MS milliseconds, or bar:N
//                           until the bar stands at N per mille of its length), then ACTION:
//                           cancel (press its Cancel), kill (end the setup's process at once),
//                           close (a close request to the setup window), logoff (ask the setup
//                           window whether the session may end; it must refuse), or
//                           run:COMMAND (run the command line and wait for it; the copy must
//                           still be going when it has ended)
//
// NAME is one of the controls' names below (kControls): button1 to button3 and message in a
// message box (the system's too, with its ok, yes and no), accept and licence in the licence
// dialog, program_folder and data_folder in the folders dialog, ok and cancel wherever they are.
// EXPECTED may contain \r and \n. What the driver sees goes to standard output; the first
// check that fails ends it with exit code 1 and says why on standard error.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <dde.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "integration/service_mapping.h"
#include "privileges/logon_ids.h"
#include "tests/wine/service_block_owner.h"
#include "ui/control_ids.h"

namespace {
constexpr DWORD kDialogTimeoutMs = 60000;
constexpr DWORD kExitTimeoutMs = 60000;

PROCESS_INFORMATION setup = {};
DWORD setupStart = 0;
DWORD dialogDeadlineMs = 0;  // 0: only the usual timeout
HWND current = nullptr;
std::set<HWND> handled;
bool progressSeen = false;
DWORD progressSeenAt = 0;  // when the progress dialog was first seen

[[noreturn]] void Fail(const std::string& why) {
  fprintf(stderr, "e2e_driver: %s\n", why.c_str());
  fflush(stdout);
  if (setup.hProcess) TerminateProcess(setup.hProcess, 99);
  exit(1);
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
      out += text[++i] == 'r' ? '\r' : '\n';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

std::string TextOf(HWND window) {
  char text[8192] = "";
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                      nullptr);
  return text;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> children;
  EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

bool IsProgressDialog(HWND dialog) {
  for (HWND child : Children(dialog))
    if (TextOf(child) == "Copying Files ...") return true;
  return false;
}

void Describe(HWND dialog) {
  printf("dialog \"%s\"\n", TextOf(dialog).c_str());
  for (HWND child : Children(dialog)) {
    char cls[64] = "";
    GetClassNameA(child, cls, sizeof cls);
    printf("  %d %s%s \"%s\"\n", GetDlgCtrlID(child), cls, IsWindowVisible(child) ? "" : " (hidden)",
           Escape(TextOf(child)).c_str());
  }
  fflush(stdout);
}

BOOL CALLBACK CollectNewDialog(HWND window, LPARAM list) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char cls[64] = "";
  GetClassNameA(window, cls, sizeof cls);
  if (process == setup.dwProcessId && IsWindowVisible(window) && strcmp(cls, "#32770") == 0 && !handled.count(window))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// The setup's visible dialogs that have not been dealt with yet.
std::vector<HWND> NewDialogs() {
  std::vector<HWND> found;
  EnumWindows(CollectNewDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

void WaitForDialog(const std::string& title) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < kDialogTimeoutMs) {
    for (HWND dialog : NewDialogs()) {
      // The progress dialog has no title; neither has a dialog still being built or torn down.
      if (TextOf(dialog).empty()) {
        if (!progressSeen && IsProgressDialog(dialog)) {
          printf("progress dialog\n");
          progressSeenAt = GetTickCount();
        }
        progressSeen = progressSeen || IsProgressDialog(dialog);
        continue;
      }
      DWORD shownAfter = GetTickCount() - setupStart;
      if (progressSeenAt) {
        printf("copy %lu ms\n", GetTickCount() - progressSeenAt);
        progressSeenAt = 0;
      }
      Sleep(100);  // let the dialog finish laying itself out
      Describe(dialog);
      handled.insert(dialog);
      if (TextOf(dialog) != title) Fail("expected the dialog \"" + title + "\", saw \"" + TextOf(dialog) + "\"");
      if (dialogDeadlineMs) {
        printf("shown %lu ms after the setup started\n", shownAfter);
        if (shownAfter > dialogDeadlineMs)
          Fail("the dialog \"" + title + "\" appeared only after " + std::to_string(shownAfter) + " ms");
        dialogDeadlineMs = 0;
      }
      current = dialog;
      return;
    }
    if (WaitForSingleObject(setup.hProcess, 10) == WAIT_OBJECT_0)
      Fail("the setup ended while waiting for the dialog \"" + title + "\"");
  }
  Fail("no dialog \"" + title + "\" appeared");
}

// The text of a box the system shows (MessageBox), such as the uninstaller's questions.
constexpr int kSystemBoxText = 0xFFFF;

// The controls by the names the scripts use. A name that stands in more than one dialog with
// different ids lists them all; the current dialog's own is taken.
struct ControlName {
  const char* name;
  std::vector<int> ids;
};
const ControlName kControls[] = {
    {"ok", {IDOK}},
    {"cancel", {IDCANCEL}},
    {"yes", {IDYES}},
    {"no", {IDNO}},
    {"button1", {MSGBOX_BUTTON1}},
    {"button2", {MSGBOX_BUTTON2}},
    {"button3", {MSGBOX_BUTTON3}},
    {"message", {MSGBOX_TEXT, kSystemBoxText}},
    {"accept", {LICENCE_ACCEPT}},
    {"licence", {LICENCE_TEXT}},
    {"program_folder", {DIRS_PROGRAM_FOLDER}},
    {"change_program_folder", {DIRS_CHANGE_PROGRAM_FOLDER}},
    {"data_folder", {DIRS_DATA_FOLDER}},
    {"change_data_folder", {DIRS_CHANGE_DATA_FOLDER}},
    {"prompt", {BECOMEADM_PROMPT}},
    {"user_name", {BECOMEADM_USER_NAME}},
    {"password", {BECOMEADM_PASSWORD}},
};

// The current dialog's control of this name; null when the dialog has none (a removed button).
HWND Control(const std::string& name) {
  if (!current) Fail("no dialog to look at");
  for (const ControlName& control : kControls) {
    if (name != control.name) continue;
    for (int id : control.ids)
      if (HWND found = GetDlgItem(current, id)) return found;
    return nullptr;
  }
  Fail("no control is named " + name);
}

void ExpectExit(const std::string& codes) {
  if (WaitForSingleObject(setup.hProcess, kExitTimeoutMs) != WAIT_OBJECT_0) Fail("the setup did not end");
  DWORD status = 0;
  GetExitCodeProcess(setup.hProcess, &status);
  printf("exit %lu\n", status);
  bool expected = false;
  for (size_t from = 0; from <= codes.size();) {
    size_t bar = codes.find('|', from);
    if (bar == std::string::npos) bar = codes.size();
    if (atoi(codes.substr(from, bar - from).c_str()) == static_cast<int>(status)) expected = true;
    from = bar + 1;
  }
  if (!expected) Fail("exit code " + std::to_string(status));
  if (FindWindowA("SetupScreen32", nullptr)) Fail("a setup window is still there");
}

void ExpectExitCode(int code) {
  if (WaitForSingleObject(setup.hProcess, kExitTimeoutMs) != WAIT_OBJECT_0) Fail("the setup did not end");
  DWORD status = 0;
  GetExitCodeProcess(setup.hProcess, &status);
  printf("exit %lu\n", status);
  if (static_cast<int>(status) != code) Fail("exit code " + std::to_string(status));
}

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == setup.dwProcessId && IsWindowVisible(window)) *reinterpret_cast<HWND*>(found) = window;
  return TRUE;
}

// Polls the setup's top-level windows until it ends: not one may become visible.
void ExpectExitUnseen(int code) {
  DWORD start = GetTickCount();
  int polls = 0;
  while (WaitForSingleObject(setup.hProcess, 2) == WAIT_TIMEOUT) {
    HWND seen = nullptr;
    EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&seen));
    ++polls;
    if (seen) {
      char cls[64] = "";
      GetClassNameA(seen, cls, sizeof cls);
      Fail("a window of the setup was shown: class " + std::string(cls) + ", \"" + TextOf(seen) + "\"");
    }
    if (GetTickCount() - start > kExitTimeoutMs) Fail("the setup did not end");
  }
  printf("no window in %d looks\n", polls);
  ExpectExitCode(code);
}

bool ProcessRuns(const std::string& name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry = {sizeof entry};
  bool found = false;
  for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
    found = _stricmp(entry.szExeFile, name.c_str()) == 0;
  CloseHandle(snapshot);
  return found;
}

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM process) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(process) && IsWindowVisible(window)) PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}

void CloseProgram(const std::string& name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry = {sizeof entry};
  std::vector<DWORD> processes;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (_stricmp(entry.szExeFile, name.c_str()) == 0) processes.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  if (processes.empty()) Fail(name + " is not running");
  for (DWORD id : processes) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    // Its window may not be there yet: asked again until the program has ended.
    bool ended = false;
    for (int attempt = 0; process && attempt < 100 && !ended; ++attempt) {
      EnumWindows(CloseWindowOf, static_cast<LPARAM>(id));
      ended = WaitForSingleObject(process, 200) == WAIT_OBJECT_0;
    }
    if (process) CloseHandle(process);
    if (!ended) Fail(name + " did not end when its windows were closed");
  }
  printf("closed %s\n", name.c_str());
}

// A program that learns of setups for its product: a top-level window that the setup's
// broadcast reaches, on a thread of its own that answers it.
std::string watchedTopic;
std::atomic<bool> announced{false};

LRESULT CALLBACK WatcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DDE_INITIATE) {
    char application[256] = "", topic[256] = "";
    GlobalGetAtomNameA(LOWORD(lParam), application, sizeof application);
    GlobalGetAtomNameA(HIWORD(lParam), topic, sizeof topic);
    printf("announcement \"%s\" \"%s\"\n", application, topic);
    if (strcmp(application, "QXINSTALL") == 0 && topic == watchedTopic) announced = true;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void WatchForAnnouncement(const std::string& topic) {
  watchedTopic = topic;
  std::atomic<bool> ready{false};
  std::thread([&ready] {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = WatcherProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "QxAnnouncementWatcher";
    RegisterClassA(&windowClass);
    CreateWindowA("QxAnnouncementWatcher", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, windowClass.hInstance, nullptr);
    ready = true;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  }).detach();
  while (!ready) Sleep(10);
}

void HoldBlock(const std::string& name, const std::string& title, bool asTheService) {
  static AdministratorsOwnedBlock security;
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, asTheService ? &security.attributes : nullptr,
                                      PAGE_READWRITE, 0, sizeof(ServiceMapping),
                                      (QX_SERVICE_MAPPING_GLOBAL + name + QX_SERVICE_MAPPING_SUFFIX).c_str());
  auto* block = static_cast<ServiceMapping*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(ServiceMapping)));
  if (!block) Fail("cannot make the service's block");
  block->keepRunning = 1;
  block->stopped = 0;
  strncpy(block->serviceTitle, title.c_str(), sizeof block->serviceTitle);
  printf("holding %s\n", name.c_str());
}

// A program that has stopped reading its messages: its top-level window stays on the desktop
// while its thread sleeps through the rest of the run.
void Hang(const std::string& title) {
  std::atomic<bool> shown{false};
  std::thread([&shown, title] {
    HWND window = CreateWindowA("STATIC", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) Fail("cannot make the hung window");
    shown = true;
    Sleep(INFINITE);
  }).detach();
  while (!shown) Sleep(10);
  printf("hanging %s\n", title.c_str());
}

void SaveScreen(const std::string& path) {
  Sleep(500);  // let what has just appeared finish painting
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  BITMAPINFOHEADER header = {sizeof header, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP picture =
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!picture) Fail("cannot make a picture of the screen");
  HGDIOBJ previous = SelectObject(memory, picture);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  GdiFlush();
  DWORD imageSize = ((width * 3 + 3) & ~3) * height;  // rows from the bottom, each a multiple of 4 bytes
  BITMAPFILEHEADER file = {0x4D42, static_cast<DWORD>(sizeof file + sizeof header + imageSize), 0, 0,
                           sizeof file + sizeof header};
  FILE* out = fopen(path.c_str(), "wb");
  bool written = out && fwrite(&file, sizeof file, 1, out) == 1 && fwrite(&header, sizeof header, 1, out) == 1 &&
                 fwrite(bits, imageSize, 1, out) == 1;
  if (out) fclose(out);
  SelectObject(memory, previous);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!written) Fail("cannot write " + path);
  printf("saved %s\n", path.c_str());
}

BOOL CALLBACK FindProgressDialog(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // Known by its bar, which asks nothing of the setup's busy thread.
  char cls[64] = "";
  HWND bar = GetDlgItem(window, PROGRESS_BAR);
  if (process == setup.dwProcessId && IsWindowVisible(window) && bar && GetClassNameA(bar, cls, sizeof cls) &&
      strcmp(cls, "msctls_progress32") == 0)
    *reinterpret_cast<HWND*>(found) = window;
  return TRUE;
}

// The bar's position in per mille of its length; -1 once the dialog is gone.
int BarPerMille(HWND dialog) {
  HWND bar = GetDlgItem(dialog, PROGRESS_BAR);
  DWORD_PTR position = 0, high = 0;
  if (!bar || !SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, 2000, &position) ||
      !SendMessageTimeoutA(bar, PBM_GETRANGE, FALSE, 0, SMTO_NORMAL, 2000, &high) || high == 0)
    return -1;
  return static_cast<int>(position * 1000 / high);
}

// Another program run while the copy goes on, such as the product's uninstaller. The setup's
// one thread is held still meanwhile, as on a slow disk, and until the program's own file is
// let go: under Wine that comes a moment after its process has ended.
void RunDuringCopy(std::string command, HWND progress) {
  STARTUPINFOA startup = {sizeof startup};
  PROCESS_INFORMATION other = {};
  if (SuspendThread(setup.hThread) == static_cast<DWORD>(-1)) Fail("cannot hold the setup still");
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &other))
    Fail("cannot run " + command);
  if (WaitForSingleObject(other.hProcess, kExitTimeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(other.hProcess, 99);
    Fail(command + " did not end during the copy");
  }
  DWORD code = 0;
  GetExitCodeProcess(other.hProcess, &code);
  CloseHandle(other.hThread);
  CloseHandle(other.hProcess);
  std::string program = command[0] == '"' ? command.substr(1, command.find('"', 1) - 1) : "";
  for (DWORD start = GetTickCount(); !program.empty() && GetTickCount() - start < 5000; Sleep(10)) {
    HANDLE file = CreateFileA(program.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    CloseHandle(file);
    break;
  }
  ResumeThread(setup.hThread);
  int bar = BarPerMille(progress);
  if (bar < 0 || bar >= 1000) Fail("the copy had ended before " + command + " did");
  printf("ran during the copy: exit code %lu, bar at %d per mille\n", static_cast<unsigned long>(code), bar);
}

void During(const std::string& when, const std::string& action) {
  HWND dialog = nullptr;
  for (DWORD start = GetTickCount(), round = 0; !dialog; Sleep(2), ++round) {
    EnumWindows(FindProgressDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog || round % 50) continue;
    for (HWND other : NewDialogs())
      if (!TextOf(other).empty()) {
        Describe(other);
        Fail("a dialog came instead of the progress dialog");
      }
    if (GetTickCount() - start > kDialogTimeoutMs) Fail("no progress dialog appeared");
  }
  progressSeen = true;
  progressSeenAt = GetTickCount();
  handled.insert(dialog);
  if (when.compare(0, 4, "bar:") == 0) {
    int perMille = atoi(when.c_str() + 4), now = 0;
    while ((now = BarPerMille(dialog)) >= 0 && now < perMille) Sleep(2);
    if (now < 0) Fail("the copy ended before the bar reached " + when);
    printf("bar at %d per mille\n", now);
  } else {
    Sleep(static_cast<DWORD>(atol(when.c_str())));
  }
  if (action == "cancel") {
    PostMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  } else if (action == "kill") {
    TerminateProcess(setup.hProcess, 9);
    WaitForSingleObject(setup.hProcess, kExitTimeoutMs);
  } else if (action == "close") {
    PostMessageA(FindWindowA("SetupScreen32", nullptr), WM_CLOSE, 0, 0);
  } else if (action == "logoff") {
    DWORD_PTR answer = 1;
    if (!SendMessageTimeoutA(FindWindowA("SetupScreen32", nullptr), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                             SMTO_NORMAL, 5000, &answer))
      Fail("the setup window did not answer the log-off");
    if (answer) Fail("the setup window let the session end during the copy");
  } else if (action.compare(0, 4, "run:") == 0) {
    RunDuringCopy(action.substr(4), dialog);
    return;
  } else {
    Fail("unknown action " + action);
  }
  printf("%s during the copy\n", action.c_str());
}

void RenameService(const std::string& name, const std::string& title) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = manager ? OpenServiceA(manager, name.c_str(), SERVICE_CHANGE_CONFIG) : nullptr;
  if (!service || !ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, title.c_str()))
    Fail("cannot rename the service " + name);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  printf("renamed %s\n", name.c_str());
}

void DenyKey(const std::string& path, bool allow = false) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, WRITE_DAC, nullptr, &key, nullptr))
    Fail("cannot open the key " + path);
  SECURITY_DESCRIPTOR descriptor;
  ACL empty;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  InitializeAcl(&empty, sizeof empty, ACL_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, allow ? nullptr : &empty, FALSE);  // no list: no limits
  if (RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor)) Fail("cannot set the key's access " + path);
  RegCloseKey(key);
  printf("%s %s\n", allow ? "allowed" : "denied", path.c_str());
}

void Lock(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot lock " + path);
  printf("locked %s\n", path.c_str());
}
// A squat on a name: the object made by this program before any setup, kept until it ends.
void Squat(const std::string& kind, const std::string& name) {
  HANDLE object = kind == "mutex" ? CreateMutexA(nullptr, TRUE, name.c_str())
                                  : CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  if (!object || GetLastError() == ERROR_ALREADY_EXISTS) Fail("cannot make the " + kind + " " + name + " first");
  printf("made %s %s\n", kind.c_str(), name.c_str());
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t i = 0;
  std::string arguments;
  auto next = [&]() -> std::string {
    if (i >= args.size()) Fail("missing argument");
    return args[i++];
  };
  while (i < args.size()) {
    std::string command = next();
    if (command == "start") {
      std::string path = next();
      std::string commandLine = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
      arguments.clear();
      STARTUPINFOA startup = {sizeof startup};
      if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &setup))
        Fail("cannot start " + path);
      setupStart = GetTickCount();
      printf("started %s\n", path.c_str());
    } else if (command == "args") {
      arguments = next();
    } else if (command == "await") {
      std::string path = next();
      DWORD start = GetTickCount();
      while (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        if (GetTickCount() - start > 120000) Fail("no file " + path);
        else Sleep(50);
    } else if (command == "ended") {
      ExpectExitCode(atoi(next().c_str()));
    } else if (command == "unseen") {
      ExpectExitUnseen(atoi(next().c_str()));
    } else if (command == "dialog") {
      WaitForDialog(next());
    } else if (command == "text") {
      HWND control = Control(next());
      std::string expected = Unescape(next());
      if (TextOf(control) != expected)
        Fail("expected the text \"" + Escape(expected) + "\", saw \"" + Escape(TextOf(control)) + "\"");
    } else if (command == "hidden") {
      HWND control = Control(next());
      if (control && IsWindowVisible(control)) Fail("a control is visible");
    } else if (command == "click") {
      HWND control = Control(next());
      if (!control) Fail("no such button");
      PostMessageA(control, BM_CLICK, 0, 0);
    } else if (command == "progress") {
      if (!progressSeen) Fail("the progress dialog was not seen");
    } else if (command == "exit") {
      ExpectExit(next());
    } else if (command == "running") {
      std::string name = next();
      DWORD start = GetTickCount();
      while (!ProcessRuns(name))
        if (GetTickCount() - start > 20000) Fail(name + " is not running");
        else Sleep(100);
      printf("running %s\n", name.c_str());
    } else if (command == "absent") {  // not running, or gone within a few seconds
      std::string name = next();
      DWORD start = GetTickCount();
      while (ProcessRuns(name))
        if (GetTickCount() - start > 10000) Fail(name + " is running");
        else Sleep(100);
    } else if (command == "close") {
      CloseProgram(next());
    } else if (command == "watch") {
      WatchForAnnouncement(next());
    } else if (command == "announced") {
      bool expected = next() == "yes";
      if (announced != expected) Fail(expected ? "no announcement arrived" : "an announcement arrived");
    } else if (command == "block") {
      std::string name = next();
      HoldBlock(name, next(), true);
    } else if (command == "foreign") {
      std::string name = next();
      HoldBlock(name, next(), false);
    } else if (command == "rename") {
      std::string name = next();
      RenameService(name, next());
    } else if (command == "deny") {
      DenyKey(next());
    } else if (command == "allow") {
      DenyKey(next(), true);
    } else if (command == "lock") {
      Lock(next());
    } else if (command == "mutex" || command == "event") {
      Squat(command, next());
    } else if (command == "shot") {
      SaveScreen(next());
    } else if (command == "hang") {
      Hang(next());
    } else if (command == "during") {
      std::string when = next();
      During(when, next());
    } else if (command == "within") {
      dialogDeadlineMs = static_cast<DWORD>(atol(next().c_str()));
    } else {
      Fail("unknown command " + command);
    }
    fflush(stdout);
  }
  return 0;
}

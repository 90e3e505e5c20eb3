// box_watcher SETUP TEXT: starts the setup SETUP, waits for its message box, checks what it
// shows and presses its OK button, then waits for the setup to end, which must then end with
// the exit code of a damaged setup. TEXT is the expected message, with \r and \n written as two
// characters each. Exit code 0 when everything was as expected.
//
// The watcher starts the setup itself, so that it waits for that process's own windows and
// knows when the process has ended: a setup that ends without a box, or one that is slow to
// start on a loaded machine, is told apart from a box that shows something else.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/exit_codes.h"
#include "ui/control_ids.h"

namespace {
// Generous bounds for a machine busy with the whole test suite: a passing run waits only as
// long as the setup takes.
constexpr DWORD kBoxTimeoutMs = 120000;
constexpr DWORD kExitTimeoutMs = 60000;

std::string Unescape(const char* text) {
  std::string result;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '\\' && (p[1] == 'r' || p[1] == 'n')) {
      result += p[1] == 'r' ? '\r' : '\n';
      ++p;
    } else {
      result += *p;
    }
  }
  return result;
}

std::string Escape(const std::string& text) {
  std::string result;
  for (char c : text) result += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return result;
}

std::string Text(HWND window) {
  char text[1024] = "";
  if (window) GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string ClassOf(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

struct Search {
  DWORD process;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM search) {
  auto* s = reinterpret_cast<Search*>(search);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == s->process) s->windows.push_back(window);
  return TRUE;
}

// The top-level windows of the process.
std::vector<HWND> WindowsOf(DWORD process) {
  Search search = {process, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.windows;
}

HWND VisibleDialogOf(DWORD process) {
  for (HWND window : WindowsOf(process))
    if (IsWindowVisible(window) && ClassOf(window) == "#32770") return window;
  return nullptr;
}

void DescribeWindowsOf(DWORD process) {
  for (HWND window : WindowsOf(process))
    std::printf("  window of the setup: class %s, title \"%s\"%s\n", ClassOf(window).c_str(), Text(window).c_str(),
                IsWindowVisible(window) ? "" : " (hidden)");
}

int failures = 0;
void Check(bool ok, const char* what, const std::string& detail = "") {
  std::printf("%s: %s%s%s\n", ok ? "ok" : "FAILED", what, detail.empty() ? "" : ": ", detail.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// Waits for the setup's box while the setup runs; null when it ended or the time ran out.
HWND WaitForBox(const PROCESS_INFORMATION& setup, DWORD& waitedMs) {
  DWORD start = GetTickCount();
  for (;;) {
    waitedMs = GetTickCount() - start;
    if (HWND box = VisibleDialogOf(setup.dwProcessId)) return box;
    if (waitedMs >= kBoxTimeoutMs || WaitForSingleObject(setup.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: box_watcher SETUP TEXT\n");
    return 2;
  }
  std::string commandLine = std::string("\"") + argv[1] + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION setup = {};
  if (!CreateProcessA(argv[1], &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &setup)) {
    Check(false, "the setup starts", "error " + std::to_string(GetLastError()));
    return 1;
  }

  DWORD waitedMs = 0;
  HWND box = WaitForBox(setup, waitedMs);
  std::printf("waited %lu ms for the box\n", waitedMs);
  if (!box) {
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(setup.hProcess, &status);
    if (status == STILL_ACTIVE) {
      Check(false, "a message box appears", "none within " + std::to_string(kBoxTimeoutMs / 1000) + " s");
      DescribeWindowsOf(setup.dwProcessId);
      TerminateProcess(setup.hProcess, 99);
    } else {
      Check(false, "a message box appears", "the setup ended without one, exit code " + std::to_string(status));
    }
    return 1;
  }

  std::string expected = Unescape(argv[2]);
  std::string shown = Text(GetDlgItem(box, MSGBOX_TEXT));
  Check(Text(box) == "QX Tarv Setup", "it is titled QX Tarv Setup", Text(box));
  Check(shown == expected, "its text", Escape(shown));
  Check(GetWindow(box, GW_OWNER) == nullptr, "it has no owner");
  Check(Text(GetDlgItem(box, MSGBOX_BUTTON1)) == "OK", "its one button is OK", Text(GetDlgItem(box, MSGBOX_BUTTON1)));
  Check(!GetDlgItem(box, MSGBOX_BUTTON2) && !GetDlgItem(box, MSGBOX_BUTTON3), "buttons 2 and 3 do not exist");
  Check(SendDlgItemMessageA(box, MSGBOX_ICON, STM_GETIMAGE, IMAGE_ICON, 0) != 0, "it shows an icon");
  Check(FindWindowA("SetupScreen32", nullptr) == nullptr, "no setup window exists");
  if (failures) DescribeWindowsOf(setup.dwProcessId);

  PostMessageA(GetDlgItem(box, MSGBOX_BUTTON1), BM_CLICK, 0, 0);
  bool ended = WaitForSingleObject(setup.hProcess, kExitTimeoutMs) == WAIT_OBJECT_0;
  DWORD status = STILL_ACTIVE;
  GetExitCodeProcess(setup.hProcess, &status);
  Check(ended && status == kExitCorruptSetup, "the setup ends with exit code 1620 (a damaged setup) once OK is pressed",
        ended ? std::to_string(status) : "it still runs");
  if (!ended) TerminateProcess(setup.hProcess, 99);
  CloseHandle(setup.hThread);
  CloseHandle(setup.hProcess);
  return failures ? 1 : 0;
}

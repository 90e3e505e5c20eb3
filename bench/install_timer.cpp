// Drives an installer through its pages under Wine and times the install as a person sees it:
// from the last click to the page or message that says it is done.
//
//   install_timer PROGRAM STEP...
//
//   click TITLE ID        wait for the program's dialog titled TITLE, then press its button ID
//   text TITLE ID VALUE   wait for that dialog, then set the text of its control ID
//   mark TITLE            wait for that dialog and print "done MS", the time since the last click
//
// A dialog is a visible top-level window of class #32770 of the started program; its title is
// read without sending it anything, so a busy installer cannot hold the timer up. Every wait
// gives up after 20 minutes (exit code 1).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
PROCESS_INFORMATION program = {};
DWORD lastClick = 0;

struct Search {
  const char* title;
  HWND found;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM parameter) {
  Search& search = *reinterpret_cast<Search*>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char windowClass[64] = "";
  wchar_t title[256] = L"";
  GetClassNameA(window, windowClass, sizeof windowClass);
  if (process != program.dwProcessId || !IsWindowVisible(window) || strcmp(windowClass, "#32770") != 0) return TRUE;
  InternalGetWindowText(window, title, 256);
  char text[256] = "";
  WideCharToMultiByte(CP_ACP, 0, title, -1, text, sizeof text, nullptr, nullptr);
  if (strcmp(text, search.title) != 0) return TRUE;
  search.found = window;
  return FALSE;
}

HWND WaitForDialog(const char* title) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 20 * 60 * 1000; Sleep(5)) {
    Search search = {title, nullptr};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    if (WaitForSingleObject(program.hProcess, 0) == WAIT_OBJECT_0) break;
  }
  fprintf(stderr, "install_timer: no dialog \"%s\"\n", title);
  exit(1);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string commandLine = std::string("\"") + argv[1] + "\"";
  STARTUPINFOA startup = {sizeof startup};
  if (!CreateProcessA(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &program)) {
    fprintf(stderr, "install_timer: cannot start %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    std::string step = argv[i];
    if (step == "click" && i + 2 < argc) {
      HWND dialog = WaitForDialog(argv[i + 1]);
      Sleep(200);  // as a person would, once the page is there
      lastClick = GetTickCount();
      PostMessageA(GetDlgItem(dialog, atoi(argv[i + 2])), BM_CLICK, 0, 0);
      i += 2;
    } else if (step == "text" && i + 3 < argc) {
      HWND dialog = WaitForDialog(argv[i + 1]);
      SendMessageA(GetDlgItem(dialog, atoi(argv[i + 2])), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[i + 3]));
      i += 3;
    } else if (step == "mark" && i + 1 < argc) {
      WaitForDialog(argv[i + 1]);
      printf("done %lu\n", GetTickCount() - lastClick);
      fflush(stdout);
      i += 1;
    } else {
      fprintf(stderr, "install_timer: bad step %s\n", argv[i]);
      return 2;
    }
  }
  return 0;
}

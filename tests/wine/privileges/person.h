// A person in front of the setup's dialogs, on a second thread while the test's own thread
// sits in the dialog's modal loop: waits for windows, types, clicks, presses keys, and notes
// what was on the screen for the test to examine afterwards. Should a window not come as
// expected, the person cancels whatever dialog is open until the test has its answer, so a
// failing test fails instead of hanging.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "tests/wine/dialog_driver.h"

class Person {
 public:
  explicit Person(std::function<void(Person&)> script)
      : thread_([this, script] {
          script(*this);
          while (!done_) {  // only when the script ended early: clear the way
            CancelOpenDialogs();
            Sleep(20);
          }
        }) {}
  ~Person() { Finish(); }

  // The test's thread has its answer: the person stops.
  void Finish() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // The next window with this title; null (and the script should stop) when none comes.
  HWND Await(const std::string& title) {
    HWND window = dialog_driver::WaitForWindow(title);
    if (!window) lost = true;
    return window;
  }
  // Waits until the window is gone (a dialog that ended).
  bool AwaitGone(HWND window) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(10))
      if (!IsWindow(window)) return true;
    lost = true;
    return false;
  }
  static void Type(HWND dialog, int id, const char* text) { SetDlgItemTextA(dialog, id, text); }
  static HWND Focus(HWND window) {
    GUITHREADINFO info = {sizeof info};
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
  }
  // A key pressed where the keyboard focus is, as the keyboard would deliver it.
  static void Press(HWND window, WORD key) { dialog_driver::PressKey(Focus(window), key); }

  bool lost = false;  // a window the script waited for did not come, or did not go

 private:
  static BOOL CALLBACK CancelIfDialog(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char cls[16] = "";
    GetClassNameA(window, cls, sizeof cls);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && std::string(cls) == "#32770")
      PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
  }
  static void CancelOpenDialogs() { EnumWindows(CancelIfDialog, 0); }

  std::atomic<bool> done_{false};
  std::thread thread_;
};

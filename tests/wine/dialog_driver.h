// Drives the setup's modal dialogs from a test as a person would: a second thread waits for
// a window of this process to appear (by title, or by class "#32770" for a dialog), then
// acts on it with messages and keystrokes, while the test's own thread sits in the modal
// loop of the dialog under test.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <thread>

namespace dialog_driver {

struct WindowSearch {
  const std::string* title;
  const std::string* className;
  HWND found;
};

// EnumWindows wants a stdcall function, which a lambda does not convert to here.
inline BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
  auto* s = reinterpret_cast<WindowSearch*>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
  char text[256] = "", cls[64] = "";
  GetWindowTextA(window, text, sizeof text);
  GetClassNameA(window, cls, sizeof cls);
  if (!s->title->empty() && *s->title != text) return TRUE;
  if (!s->className->empty() && *s->className != cls) return TRUE;
  s->found = window;
  return FALSE;
}

// A visible top-level window of this process whose title is title (or any title when title
// is empty) and whose class is className (any when empty); null after timeoutMs.
inline HWND WaitForWindow(const std::string& title, const std::string& className = "", DWORD timeoutMs = 10000) {
  WindowSearch search{&title, &className, nullptr};
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(20);
  }
  return nullptr;
}

inline std::string WindowText(HWND window) {
  char text[4096] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

inline std::string ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

// The window that has the keyboard focus in window's thread, where a person's keys go; window
// itself when nothing there has the focus.
inline HWND FocusOf(HWND window) {
  GUITHREADINFO thread = {};
  thread.cbSize = sizeof thread;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
  return thread.hwndFocus ? thread.hwndFocus : window;
}

// Presses a button the way a click does (the dialog gets BN_CLICKED from the button).
inline void Click(HWND dialog, int id) { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Sends a key press and release to a window, for keys the dialog manager handles (Enter,
// Escape, Tab) through the modal loop's IsDialogMessage.
inline void PressKey(HWND window, WORD virtualKey) {
  PostMessageA(window, WM_KEYDOWN, virtualKey, 1);
  PostMessageA(window, WM_KEYUP, virtualKey, 0xC0000001);
}

// An Alt+letter mnemonic: what the dialog manager sees for the key combination.
inline void PressAlt(HWND window, char letter) {
  PostMessageA(window, WM_SYSKEYDOWN, static_cast<WPARAM>(letter), 0x20000001);
  PostMessageA(window, WM_SYSCHAR, static_cast<WPARAM>(letter | 0x20), 0x20000001);
  PostMessageA(window, WM_SYSKEYUP, static_cast<WPARAM>(letter), 0xE0000001);
}

// Runs action on a second thread once a window with this title appears; join() it after the
// dialog has returned. A window that never appears runs nothing (the test then fails on the
// dialog's result or times out on its own).
class Driver {
 public:
  Driver(std::string title, std::function<void(HWND)> action, std::string className = "")
      : thread_([=] {
          HWND window = WaitForWindow(title, className);
          if (window) action(window);
        }) {}
  ~Driver() {
    if (thread_.joinable()) thread_.join();
  }
  void join() { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace dialog_driver

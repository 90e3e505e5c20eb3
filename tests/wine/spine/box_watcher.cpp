// box_watcher TEXT: waits for the setup's message box in another process of the same Wine
// prefix, checks what it shows and presses its OK button. TEXT is the expected message, with
// \r and \n written as two characters each. Exit code 0 when everything was as expected.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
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

HWND WaitForBox(DWORD timeoutMs) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(50)) {
    HWND box = FindWindowA("#32770", "QX Tarv Setup");
    if (box && IsWindowVisible(box)) return box;
  }
  return nullptr;
}

int failures = 0;
void Check(bool ok, const char* what, const std::string& detail = "") {
  std::printf("%s: %s%s%s\n", ok ? "ok" : "FAILED", what, detail.empty() ? "" : ": ", detail.c_str());
  if (!ok) ++failures;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: box_watcher TEXT\n");
    return 2;
  }
  HWND box = WaitForBox(60000);
  Check(box != nullptr, "a message box titled QX Tarv Setup appears");
  if (!box) return 1;

  std::string expected = Unescape(argv[1]);
  std::string shown = Text(GetDlgItem(box, 12));
  Check(shown == expected, "its text", Escape(shown));
  Check(GetWindow(box, GW_OWNER) == nullptr, "it has no owner");
  Check(Text(GetDlgItem(box, 101)) == "OK", "its one button is OK", Text(GetDlgItem(box, 101)));
  Check(!GetDlgItem(box, 102) && !GetDlgItem(box, 103), "buttons 2 and 3 do not exist");
  Check(SendDlgItemMessageA(box, 11, STM_GETIMAGE, IMAGE_ICON, 0) != 0, "it shows an icon");
  Check(FindWindowA("SetupScreen32", nullptr) == nullptr, "no setup window exists");

  PostMessageA(GetDlgItem(box, 101), BM_CLICK, 0, 0);
  std::fflush(stdout);
  return failures ? 1 : 0;
}

// Watches whether a running setup answers its messages, as another program sees it:
//
//   answer_watch
//
// Waits up to 60 seconds for the setup's window (class SetupScreen32), then until that window
// is gone sends it WM_GETTEXT every 20 ms, or reads the progress bar while the progress dialog
// is open, each with SendMessageTimeout. At the end it prints one line:
//
//   answers N slowest MS copy answers N slowest MS positions N lasting MS
//
// the answers of the whole run and the slowest of them (the bar's included), the answers while the progress dialog
// was open and their slowest, how many different bar positions (as parts of the bar's range)
// were seen then, and how long the progress dialog was seen open. Exit code 1 when the window never appeared.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "ui/control_ids.h"

namespace {
constexpr DWORD kAnswerWaitMs = 10000;
constexpr DWORD kIntervalMs = 20;

struct Watch {
  DWORD process = 0;
  HWND bar = nullptr;
};

// The bar of the setup's progress dialog: its bar control of a visible dialog of the process. Found
// without sending the setup anything, so a busy setup cannot hold the watch up.
BOOL CALLBACK FindBar(HWND window, LPARAM found) {
  Watch& watch = *reinterpret_cast<Watch*>(found);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char windowClass[64] = "", barClass[64] = "";
  GetClassNameA(window, windowClass, sizeof windowClass);
  HWND bar = GetDlgItem(window, PROGRESS_BAR);
  if (process != watch.process || !IsWindowVisible(window) || strcmp(windowClass, "#32770") != 0 || !bar) return TRUE;
  GetClassNameA(bar, barClass, sizeof barClass);
  if (strcmp(barClass, PROGRESS_CLASSA) != 0) return TRUE;
  watch.bar = bar;
  return FALSE;
}

// Sends one message and says how long the answer took; false when none came in time.
bool Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& answer, DWORD& took) {
  DWORD start = GetTickCount();
  bool answered = SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kAnswerWaitMs, &answer);
  took = GetTickCount() - start;
  return answered;
}
}  // namespace

int main() {
  HWND setup = nullptr;
  for (DWORD start = GetTickCount(); !setup && GetTickCount() - start < 60000; Sleep(kIntervalMs))
    setup = FindWindowA("SetupScreen32", nullptr);
  if (!setup) {
    printf("no setup window\n");
    return 1;
  }
  Watch watch;
  GetWindowThreadProcessId(setup, &watch.process);

  int answers = 0, copyAnswers = 0;
  DWORD slowest = 0, copySlowest = 0;
  std::set<std::pair<DWORD_PTR, DWORD_PTR>> positions;  // position and the range's top
  DWORD copyStart = 0, copyEnd = 0;
  while (IsWindow(setup)) {
    DWORD took = 0;
    watch.bar = nullptr;
    EnumWindows(FindBar, reinterpret_cast<LPARAM>(&watch));
    if (watch.bar) {
      // The bar belongs to the setup's thread: its answers are the setup's. The range is read
      // before and after the position, which counts only when both agree.
      DWORD_PTR high = 0, position = 0, highAfter = 0;
      DWORD tookRange = 0, tookPosition = 0, tookRangeAfter = 0;
      if (Ask(watch.bar, PBM_GETRANGE, FALSE, 0, high, tookRange) &&
          Ask(watch.bar, PBM_GETPOS, 0, 0, position, tookPosition) &&
          Ask(watch.bar, PBM_GETRANGE, FALSE, 0, highAfter, tookRangeAfter) && high && high == highAfter)
        positions.insert({position, high});
      for (DWORD barTook : {tookRange, tookPosition, tookRangeAfter})
        if (barTook > took) took = barTook;
      ++copyAnswers;
      if (took > copySlowest) copySlowest = took;
      if (!copyStart) copyStart = GetTickCount();
      copyEnd = GetTickCount();
    } else {
      char text[256];
      DWORD_PTR answer = 0;
      if (!Ask(setup, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), answer, took) && IsWindow(setup))
        took = kAnswerWaitMs;  // no answer at all counts as the longest wait
    }
    ++answers;
    if (took > slowest) slowest = took;
    Sleep(kIntervalMs);
  }
  // The bar's own scale is the coarsest range seen; a position between its whole steps is one
  // that is no whole multiple of a step on that scale.
  DWORD_PTR steps = 0;
  for (auto [position, high] : positions)
    if (!steps || high < steps) steps = high;
  int within = 0;
  for (auto [position, high] : positions)
    if (static_cast<unsigned long long>(position) * steps % high != 0) ++within;
  printf("answers %d slowest %lu copy answers %d slowest %lu within %d lasting %lu\n", answers, slowest,
         copyAnswers, copySlowest, within, copyEnd - copyStart);
  return 0;
}

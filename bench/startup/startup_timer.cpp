// Start-up times of two programs, side by side: each round starts both, one after the other
// (the order alternating from round to round), and takes for each the time from
// CreateProcess to the moment its first dialog of the given title is visible; the program is
// then ended. A first round warms the caches and is not counted. Prints every round, the
// medians and their ratio.
//
//   startup_timer ROUNDS PROGRAM TITLE BASELINE BASELINE_TITLE
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr double kTimeoutMs = 60000;

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Search {
  DWORD process;
  const char* title;
  bool found;
};

BOOL CALLBACK LookAt(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process || !IsWindowVisible(window)) return TRUE;
  char title[256] = "";
  GetWindowTextA(window, title, sizeof title);
  if (std::string(title) != search->title) return TRUE;
  search->found = true;
  return FALSE;
}

// Milliseconds from the start of program to its visible dialog; negative when it failed.
double TimeToDialog(const char* program, const char* title) {
  std::string commandLine = std::string("\"") + program + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  double start = Now();
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    fprintf(stderr, "startup_timer: cannot start %s (error %lu)\n", program, GetLastError());
    return -1;
  }
  double elapsed = -1;
  Search search = {process.dwProcessId, title, false};
  while (Now() - start < kTimeoutMs) {
    EnumWindows(LookAt, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      elapsed = Now() - start;
      break;
    }
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;  // ended without it
  }
  if (elapsed < 0) fprintf(stderr, "startup_timer: %s showed no \"%s\"\n", program, title);
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return elapsed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: startup_timer ROUNDS PROGRAM TITLE BASELINE BASELINE_TITLE\n");
    return 2;
  }
  int rounds = atoi(argv[1]);
  const char* program = argv[2];
  const char* title = argv[3];
  const char* baseline = argv[4];
  const char* baselineTitle = argv[5];
  if (TimeToDialog(program, title) < 0 || TimeToDialog(baseline, baselineTitle) < 0) return 1;  // warm-up

  std::vector<double> programTimes, baselineTimes;
  for (int round = 1; round <= rounds; ++round) {
    double a, b;
    if (round % 2) {
      a = TimeToDialog(program, title);
      b = TimeToDialog(baseline, baselineTitle);
    } else {
      b = TimeToDialog(baseline, baselineTitle);
      a = TimeToDialog(program, title);
    }
    if (a < 0 || b < 0) return 1;
    programTimes.push_back(a);
    baselineTimes.push_back(b);
    printf("round %2d: program %7.1f ms   baseline %7.1f ms\n", round, a, b);
    fflush(stdout);
  }
  double programMedian = Median(programTimes), baselineMedian = Median(baselineTimes);
  printf("median of %d rounds: program %.1f ms, baseline %.1f ms\n", rounds, programMedian, baselineMedian);
  printf("ratio %.2f\n", programMedian / baselineMedian);
  return 0;
}

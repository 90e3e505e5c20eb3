// Start-up times of two or three programs, side by side: each round starts them one after
// the other (the order moving on from round to round), and takes for each the time from
// CreateProcess to the moment its first dialog of the given title is visible; the program is
// then ended. A first round warms the caches and is not counted. Prints every round, the
// medians, their spread and the ratios; the last line is the program's median over the
// baseline's. The optional third program is a floor that the program is also compared with.
//
//   startup_timer ROUNDS PROGRAM TITLE BASELINE BASELINE_TITLE [FLOOR FLOOR_TITLE]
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

// The middle half of the values, from the first quartile to the third: the spread.
void PrintQuartiles(const char* name, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  printf(" %s %.1f-%.1f", name, values[n / 4], values[n - 1 - n / 4]);
}

struct Timed {
  const char* name;
  const char* program;
  const char* title;
  std::vector<double> times;
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 8) {
    fprintf(stderr, "usage: startup_timer ROUNDS PROGRAM TITLE BASELINE BASELINE_TITLE [FLOOR FLOOR_TITLE]\n");
    return 2;
  }
  int rounds = atoi(argv[1]);
  std::vector<Timed> timed = {{"program", argv[2], argv[3], {}}, {"baseline", argv[4], argv[5], {}}};
  if (argc == 8) timed.push_back({"themed floor", argv[6], argv[7], {}});
  size_t count = timed.size();
  for (Timed& t : timed)  // warm-up
    if (TimeToDialog(t.program, t.title) < 0) return 1;

  // Each round starts the programs in turn, the first one moving on by one every round, so
  // that each is started first, second (and third) equally often.
  for (int round = 1; round <= rounds; ++round) {
    std::vector<double> times(count);
    for (size_t k = 0; k < count; ++k) {
      size_t i = (k + static_cast<size_t>(round - 1)) % count;
      times[i] = TimeToDialog(timed[i].program, timed[i].title);
      if (times[i] < 0) return 1;
    }
    printf("round %2d:", round);
    for (size_t i = 0; i < count; ++i) {
      timed[i].times.push_back(times[i]);
      printf("%s %s %7.1f ms", i ? "  " : "", timed[i].name, times[i]);
    }
    printf("\n");
    fflush(stdout);
  }
  double programMedian = Median(timed[0].times), baselineMedian = Median(timed[1].times);
  printf("median of %d rounds: program %.1f ms, baseline %.1f ms\n", rounds, programMedian, baselineMedian);
  printf("middle half (quartiles):");
  for (Timed& t : timed) PrintQuartiles(t.name, t.times);
  printf(" ms\n");
  if (count == 3) {
    double floorMedian = Median(timed[2].times);
    printf("median of %d rounds: themed floor %.1f ms, %.2f x the baseline\n", rounds, floorMedian,
           floorMedian / baselineMedian);
    printf("ratio to the themed floor %.2f\n", programMedian / floorMedian);
  }
  printf("ratio %.2f\n", programMedian / baselineMedian);
  return 0;
}

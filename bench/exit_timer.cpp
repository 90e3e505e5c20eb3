// exit_timer FILE: starts the command line that FILE holds (its first line, exactly as Windows
// is to pass it, quotes and all), waits for its process to end, and prints "done MS CODE": the
// milliseconds from the start to the exit and the exit code.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char command[4096] = "";
  FILE* in = fopen(argv[1], "rb");
  if (!in || !fgets(command, sizeof command, in)) {
    printf("cannot read %s\n", argv[1]);
    return 1;
  }
  fclose(in);
  command[strcspn(command, "\r\n")] = 0;

  STARTUPINFOA startup = {sizeof startup};
  PROCESS_INFORMATION process = {};
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    printf("cannot start %s (error %lu)\n", command, GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  QueryPerformanceCounter(&end);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  printf("done %lld %lu\n", (end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart, code);
  return 0;
}

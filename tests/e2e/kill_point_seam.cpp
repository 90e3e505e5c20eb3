// The kill points of a test build of the setup: QX_KILL_AT=POINT:NUMBER (as "record:12" or
// "commit:0") ends the process at once, with exit code 9, when the run reaches that point.
#include <windows.h>

#include "core/kill_point.h"
#include "support/text.h"

void KillPoint(const char* point, uint32_t number) {
  char wanted[40], here[40];
  DWORD length = GetEnvironmentVariableA("QX_KILL_AT", wanted, sizeof wanted);
  if (length == 0 || length >= sizeof wanted || !StrJoin(here, sizeof here, point, ":", nullptr)) return;
  UIntToStr(StrEnd(here), number);
  if (StrCompareText(wanted, here) == 0) TerminateProcess(GetCurrentProcess(), 9);
}

#include "support/unpredictable.h"

#include <windows.h>

#include "support/function_lookup.h"
#include "support/windows_support.h"

namespace {
using GenRandomFunction = BOOLEAN(WINAPI*)(PVOID, ULONG);

// A 32-bit finaliser that spreads every input bit over the whole result.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

uint32_t counter;  // makes two calls in one tick differ
}  // namespace

uint32_t UnpredictableNumber() {
  uint32_t number = 0;
  HMODULE library = LoadSystemLibrary("AdvAPI32");
  // RtlGenRandom, exported under this name.
  GenRandomFunction genRandom;
  if (library && LookUpFunction(library, "SystemFunction036", genRandom) && genRandom(&number, sizeof number))
    return number;
  LARGE_INTEGER ticks = {};
  QueryPerformanceCounter(&ticks);
  number = Mix(ticks.LowPart ^ Mix(ticks.HighPart + GetTickCount()));
  number = Mix(number ^ GetCurrentProcessId() ^ (GetCurrentThreadId() << 16));
  return Mix(number + ++counter + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&number)));
}

void UnpredictableDigits(char* out) {
  uint32_t number = UnpredictableNumber();
  for (int i = 7; i >= 0; --i, number >>= 4) out[i] = "0123456789abcdef"[number & 15];
  out[8] = 0;
}

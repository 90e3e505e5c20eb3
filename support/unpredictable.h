// A number nobody else can foretell, for names that another user must not be able to take
// first.
#pragma once
#include <stdint.h>

// From the system's random source where it has one (Windows XP on); elsewhere from the
// high-resolution counter, the clock and the process, mixed.
uint32_t UnpredictableNumber();

// out = such a number as eight lower-case hexadecimal digits, then a zero (9 bytes).
void UnpredictableDigits(char* out);

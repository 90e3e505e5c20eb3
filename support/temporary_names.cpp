/*
 * Writes a temporary name from a number and tests whether a given name has that form, in either
 * letter case.
 */
#include "support/temporary_names.h"

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (Lower(c) >= 'a' && Lower(c) <= 'f'); }

bool SameLetters(const char* text, const char* lower) {
  for (; *lower; ++text, ++lower)
    if (Lower(*text) != *lower) return false;
  return true;
}
}  // namespace

void TemporaryNameFor(uint32_t number, int32_t digits, char* name) {
  const char hex[] = "0123456789abcdef";
  if (digits < 1) digits = 1;
  if (digits > 8) digits = 8;
  name[0] = '~';
  name[1] = 'q';
  name[2] = 'x';
  // Highest digit first: 0x1a2b with 4 digits is shifted by 12, 8, 4 and 0, giving "1a2b".
  for (int32_t i = 0; i < digits; ++i) name[3 + i] = hex[(number >> (4 * (digits - 1 - i))) & 15];
  const char tail[] = ".tmp";
  for (int32_t i = 0; i < 5; ++i) name[3 + digits + i] = tail[i];
}

bool IsTemporaryName(const char* name) {
  if (!SameLetters(name, "~qx")) return false;
  int digits = 0;
  while (IsHexDigit(name[3 + digits])) ++digits;
  const char* rest = name + 3 + digits;
  // Once the four letters have matched, rest[4] is still inside the string and must be its zero.
  return digits >= 1 && digits <= 8 && SameLetters(rest, ".tmp") && !rest[4];
}

/*
 * Works on bytes in the caller's buffers and allocates nothing. Of the string writers, only
 * StrAppend and StrJoin take a capacity; the others leave enough room to the caller. StrEnd
 * underlies StrLen, StrCat and AddBackslash, and FileNamePart finds where StripFileName cuts.
 * StrCompareText and StrLower read one shared case table, which InitCaseTable must fill first.
 */
#include "support/text.h"

#include <stdarg.h>

namespace {
// All zero until InitCaseTable runs; until then StrCompareText would call any two strings equal.
uint8_t caseTable[256];
}

void InitCaseTable() {
  for (int i = 0; i < 256; ++i) caseTable[i] = static_cast<uint8_t>(i >= 'A' && i <= 'Z' ? i + 32 : i);
}

void MemCopy(void* dest, const void* src, int32_t n) {
  auto* d = static_cast<uint8_t*>(dest);
  auto* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < n; ++i) d[i] = s[i];
}

void MemFill(void* dest, uint8_t value, int32_t n) {
  auto* d = static_cast<uint8_t*>(dest);
  for (int32_t i = 0; i < n; ++i) d[i] = value;
}

bool MemEqual(const void* a, const void* b, int32_t n) {
  auto* x = static_cast<const uint8_t*>(a);
  auto* y = static_cast<const uint8_t*>(b);
  for (int32_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

uint32_t MakeLong(uint16_t low, uint16_t high) { return static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16; }

void RotateLeft32(uint32_t& word, int n) {
  n &= 31;
  // A turn by 0 is skipped, since shifting a 32-bit word by 32 is undefined; n = 33 turns by 1.
  if (n) word = word << n | word >> (32 - n);
}

char* StrEnd(char* s) {
  if (!s) return nullptr;
  while (*s) ++s;
  return s;
}

int32_t StrLen(const char* s) { return static_cast<int32_t>(StrEnd(const_cast<char*>(s)) - s); }

char* StrCopy(char* dest, const char* src) {
  char* d = dest;
  while ((*d++ = *src++)) {
  }
  return dest;
}

char* StrCat(char* dest, const char* src) {
  StrCopy(StrEnd(dest), src);
  return dest;
}

char* StrScan(const char* s, char ch) {
  if (!s || !ch) return nullptr;
  for (; *s; ++s)
    if (*s == ch) return const_cast<char*>(s);
  return nullptr;
}

bool StrStartsWith(const char* s, const char* prefix) {
  if (!prefix) return true;
  if (!s) s = "";
  // When s is the shorter, its zero differs from the prefix's byte and ends the loop, so nothing
  // past it is read.
  while (*prefix)
    if (*s++ != *prefix++) return false;
  return true;
}

const char* StrPos(const char* s, const char* sub) {
  if (!s || !sub || !*sub) return nullptr;
  for (; *s; ++s)
    if (*s == *sub && StrStartsWith(s, sub)) return s;
  return nullptr;
}

int StrCompareText(const char* a, const char* b) {
  auto* x = reinterpret_cast<const uint8_t*>(a ? a : "");
  auto* y = reinterpret_cast<const uint8_t*>(b ? b : "");
  for (;; ++x, ++y) {
    uint8_t cx = caseTable[*x], cy = caseTable[*y];
    if (cx != cy) return cx < cy ? -1 : 1;
    if (!cx) return 0;
  }
}

void StrLower(char* s) {
  for (; *s; ++s) *s = static_cast<char>(caseTable[static_cast<uint8_t>(*s)]);
}

void StrTrim(char* s) {
  if (!s) return;
  const char* from = s;
  while (*from == ' ' || *from == '\t') ++from;
  char* to = s;
  char* end = s;  // just after the last byte that is neither blank nor tab
  // Moves the text left over the leading blanks: "  a b " becomes "a b", as end last moved just
  // after the b.
  while (*from) {
    char c = *from++;
    *to++ = c;
    if (c != ' ' && c != '\t') end = to;
  }
  *end = 0;
}

void UIntToStr(char* dest, uint32_t value) {
  char* p = dest;
  // Digits come out lowest first and are reversed below: 120 is written as "021", then turned.
  // Zero still gets one digit; the largest value needs 11 bytes.
  do {
    *p++ = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  *p = 0;
  for (char* q = p - 1; dest < q; ++dest, --q) {
    char c = *dest;
    *dest = *q;
    *q = c;
  }
}

bool StrAppend(char* dest, int32_t capacity, const char* src) {
  if (StrLen(dest) + StrLen(src) + 1 > capacity) return false;
  StrCat(dest, src);
  return true;
}

bool StrJoin(char* dest, int32_t capacity, ...) {
  va_list pieces;
  va_start(pieces, capacity);
  char* to = dest;
  char* last = dest + capacity - 1;  // kept for the zero
  bool fits = true;
  for (const char* piece; fits && (piece = va_arg(pieces, const char*));) {
    while (*piece && to < last) *to++ = *piece++;
    // Bytes left in the piece mean no room: with capacity 4, "ab" and "c" fit, while "ab" and "cd"
    // leave the d over.
    fits = !*piece;
  }
  va_end(pieces);
  if (!fits) to = dest;
  *to = 0;
  return fits;
}

void AddBackslash(char* path) {
  char* end = StrEnd(path);
  if (end == path || end[-1] != '\\') {
    end[0] = '\\';
    end[1] = 0;
  }
}

char* StripFileName(char* path) {
  if (path && *path) path[FileNamePart(path) - path] = 0;  // cut just after the last backslash
  return path;
}

const char* FileNamePart(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\') name = p + 1;
  return name;
}

bool NamedByDriveLetter(const char* path) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  // path[1] is read only once path[0] is a separator, so an empty path is not read past its zero.
  return !(separator(path[0]) && separator(path[1]));
}

// Memory, string and path helpers over zero-terminated ANSI strings in caller-owned buffers.
// Portable: no Windows header, so the same code is tested natively.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "support/register_args.h"

// Builds the case table (ASCII A-Z to a-z, every other byte unchanged). Run once at start-up,
// before StrLower or StrCompareText.
void InitCaseTable();

QX_REGISTER_ARGS void MemCopy(void* dest, const void* src, int32_t n);
QX_REGISTER_ARGS void MemFill(void* dest, uint8_t value, int32_t n);
QX_REGISTER_ARGS bool MemEqual(const void* a, const void* b, int32_t n);
QX_REGISTER_ARGS uint32_t MakeLong(uint16_t low, uint16_t high);
QX_REGISTER_ARGS void RotateLeft32(uint32_t& word, int n);

QX_REGISTER_ARGS int32_t StrLen(const char* s);
QX_REGISTER_ARGS char* StrEnd(char* s);
QX_REGISTER_ARGS char* StrCopy(char* dest, const char* src);
QX_REGISTER_ARGS char* StrCat(char* dest, const char* src);
QX_REGISTER_ARGS char* StrScan(const char* s, char ch);
QX_REGISTER_ARGS const char* StrPos(const char* s, const char* sub);
QX_REGISTER_ARGS bool StrStartsWith(const char* s, const char* prefix);
QX_REGISTER_ARGS int StrCompareText(const char* a, const char* b);
QX_REGISTER_ARGS void StrLower(char* s);
QX_REGISTER_ARGS void StrTrim(char* s);
QX_REGISTER_ARGS void UIntToStr(char* dest, uint32_t value);

// Writes the pieces that follow capacity one after the other into dest, with a zero, when
// they all fit its capacity bytes (at least 1); otherwise dest is left empty and the result
// is false. The list ends with a null pointer; no piece may lie in dest. One call composes
// what a copy and a row of appends would, each of which would need its own check.
bool StrJoin(char* dest, int32_t capacity, ...) __attribute__((sentinel));

// Appends src to dest only when the result, with its zero, fits capacity bytes; otherwise
// dest is left unchanged and the result is false. The composed texts of the setup are built
// with this so that a long directory is refused instead of overrunning a buffer.
QX_REGISTER_ARGS bool StrAppend(char* dest, int32_t capacity, const char* src);

QX_REGISTER_ARGS void AddBackslash(char* path);
QX_REGISTER_ARGS char* StripFileName(char* path);
QX_REGISTER_ARGS const char* FileNamePart(const char* path);

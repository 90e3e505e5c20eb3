// Memory, string and path helpers over zero-terminated ANSI strings in caller-owned buffers.
// Portable: no Windows header, so the same code is tested natively.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Builds the case table (ASCII A-Z to a-z, every other byte unchanged). Run once at start-up,
// before StrLower or StrCompareText.
void InitCaseTable();

void MemCopy(void* dest, const void* src, int32_t n);
void MemFill(void* dest, uint8_t value, int32_t n);
bool MemEqual(const void* a, const void* b, int32_t n);
uint32_t MakeLong(uint16_t low, uint16_t high);
void RotateLeft32(uint32_t& word, int n);

int32_t StrLen(const char* s);
char* StrEnd(char* s);
char* StrCopy(char* dest, const char* src);
char* StrCat(char* dest, const char* src);
char* StrScan(const char* s, char ch);
const char* StrPos(const char* s, const char* sub);
bool StrStartsWith(const char* s, const char* prefix);
int StrCompareText(const char* a, const char* b);
void StrLower(char* s);
void StrTrim(char* s);
void UIntToStr(char* dest, uint32_t value);

// Writes the pieces that follow capacity one after the other into dest, with a zero, when
// they all fit its capacity bytes (at least 1); otherwise dest is left empty and the result
// is false. The list ends with a null pointer; no piece may lie in dest. One call composes
// what a copy and a row of appends would, each of which would need its own check.
bool StrJoin(char* dest, int32_t capacity, ...) __attribute__((sentinel));

// Appends src to dest only when the result, with its zero, fits capacity bytes; otherwise
// dest is left unchanged and the result is false. The composed texts of the setup are built
// with this so that a long directory is refused instead of overrunning a buffer.
bool StrAppend(char* dest, int32_t capacity, const char* src);

void AddBackslash(char* path);
char* StripFileName(char* path);
const char* FileNamePart(const char* path);
// Whether path does not begin with two separators, as "\\server\share", "\\?\C:\" and
// "\\.\C:\" (and a device's full path, "\\.\NUL") do: those are no folder or file of a
// local drive named by its letter, and lie past the checks that such paths are told by.
bool NamedByDriveLetter(const char* path);

// The names of the temporary files a file is written under before it takes its own name:
// "~qx", eight hexadecimal digits of a number nobody can foretell, ".tmp". The earlier form,
// "~qx" and a decimal number, is the product's own too, so that its leftovers go as well.
// Portable: no Windows header, so the same code is tested natively.
#pragma once
#include <stdint.h>

constexpr int32_t kTemporaryNameSize = 16;  // "~qx" + 8 digits + ".tmp" + the zero

// name (kTemporaryNameSize bytes) = the temporary name for number: its lowest digits (1 to
// 8) hexadecimal digits; fewer only where a path leaves no room for all eight.
void TemporaryNameFor(uint32_t number, int32_t digits, char* name);

// Whether name has the form of the product's temporary files: "~qx", one to eight
// hexadecimal digits, ".tmp", ASCII case ignored.
bool IsTemporaryName(const char* name);

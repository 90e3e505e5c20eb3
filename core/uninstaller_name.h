// The uninstaller's file name is derived from registryName, and the uninstaller finds its
// product again by decoding its own name. Portable.
#pragma once
#include <stdint.h>

// Builds the 36-character alphabet (a to z, 0 to 9); run once at start-up, after the case table.
void BuildNameAlphabet();

// Writes 2 * count characters and a zero to destination, encoding count bytes of source.
void MakeUninstallerName(const char* source, char* destination, int32_t count);

// The inverse: decodes the 2 * n characters of name (n = length / 2) into n bytes of
// destination. False when the length is odd or a character is not one MakeUninstallerName
// writes, or when a decoded pair would not have been written for its byte.
bool DecodeUninstallerName(const char* name, int32_t length, char* destination);

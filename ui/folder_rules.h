// The text rules of the folder browser for the directories dialog: where the browser starts
// for a row's path, and the product's subdirectory added to a picked folder. Portable: no
// Windows header, so the same code is tested natively.
#pragma once
#include <stdint.h>

// True when path ends with suffix, ignoring the case of ASCII letters. A path no longer than
// suffix never does. A null suffix is never matched.
bool EndsWithSuffix(const char* path, const char* suffix);

// Cuts a row's path down to the folder the browser opens at: a trailing suffix goes, and with
// it the backslash before it unless that backslash belongs to a drive root ("D:\" + suffix
// starts at "D:\", "C:\Apps\" + suffix at "C:\Apps"). Paths of suffix length + 2 or less, and
// paths that do not end with suffix as their last component, stay whole. A null suffix changes nothing.
void TrimToStartingFolder(char* path, const char* suffix);

// Adds the product's subdirectory to a picked folder, unless the folder already ends with it:
// path + "\" (when missing) + suffix. When that would not fit capacity bytes with its zero,
// path is left unchanged and the result is false. A null suffix adds nothing.
bool AppendSuffix(char* path, int32_t capacity, const char* suffix);

#include "ui/folder_rules.h"

#include "support/text.h"

bool EndsWithSuffix(const char* path, const char* suffix) {
  if (!suffix) return false;
  int32_t k = StrLen(path) - StrLen(suffix);
  return k > 0 && StrCompareText(path + k, suffix) == 0;
}

void TrimToStartingFolder(char* path, const char* suffix) {
  if (!EndsWithSuffix(path, suffix)) return;
  int32_t k = StrLen(path) - StrLen(suffix);
  if (k <= 2) return;
  // Only a whole last component is the product's subdirectory: "C:\MyQX Tarv" is a folder of
  // its own, and cutting it would start the browser in a folder that does not exist.
  if (path[k - 1] != '\\') return;
  path[k] = 0;
  if (path[k - 2] != ':' && path[k - 2] != '\\') path[k - 1] = 0;
}

bool AppendSuffix(char* path, int32_t capacity, const char* suffix) {
  if (!suffix || EndsWithSuffix(path, suffix)) return true;
  int32_t length = StrLen(path);
  bool needsBackslash = length == 0 || path[length - 1] != '\\';
  if (length + (needsBackslash ? 1 : 0) + StrLen(suffix) + 1 > capacity) return false;
  AddBackslash(path);
  StrCat(path, suffix);
  return true;
}

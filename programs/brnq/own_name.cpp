#include "programs/brnq/own_name.h"

#include "core/uninstaller_name.h"
#include "programs/brnq/removal_rules.h"
#include "support/text.h"

namespace {
constexpr int kEncodedSize = 2 * kRegistryNameSize;  // two characters per byte, the zero included
}

bool RegistryNameFromFileName(const char* fileName, char* registryName) {
  int32_t length = StrLen(fileName) - 4;
  if (length < 2 || length > kEncodedSize || StrCompareText(fileName + length, ".exe") != 0) return false;
  char encoded[kEncodedSize + 1];
  MemCopy(encoded, fileName, length);
  encoded[length] = 0;
  StrLower(encoded);  // file names keep no letter case that matters

  char decoded[kRegistryNameSize];
  if (!DecodeUninstallerName(encoded, length, decoded)) return false;
  int32_t bytes = length / 2;
  if (decoded[bytes - 1] != 0 || StrLen(decoded) != bytes - 1) return false;  // exactly one zero, at the end
  if (!IsUsableRegistryName(decoded)) return false;
  StrCopy(registryName, decoded);
  return true;
}

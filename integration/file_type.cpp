#include "integration/file_type.h"

#include <windows.h>

#include "core/exit_codes.h"
#include "core/registry.h"
#include "core/setup_context.h"
#include "support/text.h"
#include "ui/message_box.h"

namespace {
const char kClassesKey[] = "Software\\Classes\\";
constexpr int32_t kKeyPathSize = 256;
constexpr int32_t kValueSize = 1024;

// A file type the product asks for is part of the product: the install fails with the refusal.
bool Refused(const char* className, LONG refusal) {
  if (refusal == ERROR_SUCCESS) return false;
  char text[kKeyPathSize + 64];
  StrJoin(text, sizeof text, "The file type ", className, " cannot be registered.", nullptr);
  ShowWindowsError(context.mainWindow, text, static_cast<uint32_t>(refusal));
  context.exitCode = kExitFailed;
  return true;
}
}  // namespace

bool RegisterFileType(const char* extension, const char* typeWord, const char* description,
                      const char* programName, int iconIndex, bool noOpenCommand) {
  // Every text is composed before anything is written: one that would not fit writes nothing.
  char classPath[kKeyPathSize];
  char extensionPath[kKeyPathSize];
  if (!StrJoin(classPath, kKeyPathSize, kClassesKey, context.baseName, ".", typeWord, nullptr) ||
      (extension && !StrJoin(extensionPath, kKeyPathSize, kClassesKey, extension, nullptr)))
    return true;
  const char* className = classPath + sizeof kClassesKey - 1;  // the key path's tail

  const char* program = programName ? programName : context.baseName;
  // The index in decimal: one digit for the indexes 0 to 9 the callers use.
  char index[12];
  UIntToStr(index, static_cast<uint32_t>(iconIndex < 0 ? 0 : iconIndex));
  char icon[kValueSize];
  char command[kValueSize];
  if (!StrJoin(icon, kValueSize, context.programDir, program, ".exe,", index, nullptr) ||
      !StrJoin(command, kValueSize, "\"", context.programDir, program, ".exe\" \"%1\"", nullptr))
    return true;

  if (extension && Refused(className, WriteRegistryText(HKEY_LOCAL_MACHINE, extensionPath, nullptr, className)))
    return false;
  HKEY classKey;
  LONG refusal = CreateRegistryKey(HKEY_LOCAL_MACHINE, classPath, classKey);
  if (classKey) {
    refusal = SetRegistryText(classKey, nullptr, description);
    if (!refusal) refusal = WriteRegistryText(classKey, "DefaultIcon", nullptr, icon);
    if (!refusal && !noOpenCommand) refusal = WriteRegistryText(classKey, "Shell\\Open\\Command", nullptr, command);
    CloseRegistryKey(classKey);
  }
  if (Refused(className, refusal)) return false;

  RecordInstalled(Keys, className, classPath);
  if (extension) RecordInstalled(Keys, extension, extensionPath);
  return true;
}

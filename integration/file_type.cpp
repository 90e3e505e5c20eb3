#include "integration/file_type.h"

#include <windows.h>

#include "core/registry.h"
#include "core/setup_context.h"
#include "support/text.h"

namespace {
const char kClassesKey[] = "Software\\Classes\\";
constexpr int32_t kKeyPathSize = 256;
constexpr int32_t kValueSize = 1024;

void SetDefaultValue(HKEY key, const char* text) {
  if (!key) return;
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(StrLen(text) + 1));
}

// Creates root\subKey (or opens it), sets its default value to text and closes it.
void WriteDefaultValue(HKEY root, const char* subKey, const char* text) {
  HKEY key;
  CreateRegistryKey(root, subKey, key);
  if (!key) return;
  SetDefaultValue(key, text);
  RegCloseKey(key);
}

// "Software\Classes\" + name; false when it would not fit.
bool ClassesPath(char* out, const char* name) {
  StrCopy(out, kClassesKey);
  return StrAppend(out, kKeyPathSize, name);
}
}  // namespace

void RegisterFileType(const char* extension, const char* typeWord, const char* description,
                      const char* programName, int iconIndex, bool noOpenCommand) {
  char className[kKeyPathSize];
  StrCopy(className, context.baseName);
  if (!StrAppend(className, kKeyPathSize, ".") || !StrAppend(className, kKeyPathSize, typeWord)) return;
  char classPath[kKeyPathSize];
  if (!ClassesPath(classPath, className)) return;
  char extensionPath[kKeyPathSize];
  if (extension && !ClassesPath(extensionPath, extension)) return;

  char program[kValueSize];
  StrCopy(program, context.programDir);
  if (!StrAppend(program, kValueSize, programName ? programName : context.baseName) ||
      !StrAppend(program, kValueSize, ".exe"))
    return;
  char icon[kValueSize];
  StrCopy(icon, program);
  // The index in decimal: one digit for the indexes 0 to 9 the callers use.
  char iconSuffix[16] = ",";
  UIntToStr(iconSuffix + 1, static_cast<uint32_t>(iconIndex < 0 ? 0 : iconIndex));
  if (!StrAppend(icon, kValueSize, iconSuffix)) return;
  char command[kValueSize];
  StrCopy(command, "\"");
  if (!StrAppend(command, kValueSize, program) || !StrAppend(command, kValueSize, "\" \"%1\"")) return;

  if (extension) WriteDefaultValue(HKEY_LOCAL_MACHINE, extensionPath, className);
  HKEY classKey;
  CreateRegistryKey(HKEY_LOCAL_MACHINE, classPath, classKey);
  if (classKey) {
    SetDefaultValue(classKey, description);
    WriteDefaultValue(classKey, "DefaultIcon", icon);
    if (!noOpenCommand) WriteDefaultValue(classKey, "Shell\\Open\\Command", command);
    RegCloseKey(classKey);
  }

  RecordInstalled(Keys, className, classPath);
  if (extension) RecordInstalled(Keys, extension, extensionPath);
}

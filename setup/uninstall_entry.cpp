#include "setup/uninstall_entry.h"

#include "core/maker.h"
#include "core/product_descriptor.h"
#include "core/registry.h"
#include "core/run_log.h"
#include "core/setup_context.h"
#include "setup/composed_text.h"
#include "support/text.h"
#include "ui/message_box.h"

namespace {
constexpr int32_t kTextSize = kDirectorySize + kNameSize + 16;

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The values besides the entry's name and its uninstall command.
void WriteEntryDetails(HKEY entry) {
  char text[kTextSize];
  const char* version = context.descriptor->GetDisplayVersion();
  if (version[0]) SetRegistryText(entry, "DisplayVersion", version);
  SetRegistryText(entry, "Publisher", QX_MAKER_NAME);
  StrJoin(text, kTextSize, context.programDir, context.baseName, ".exe", nullptr);
  SetRegistryText(entry, "DisplayIcon", text);
  SetRegistryText(entry, "InstallLocation", context.programDir);
  StrJoin(text, kTextSize, "\"", context.programDir, context.uninstallerName, "\" /quiet", nullptr);
  SetRegistryText(entry, "QuietUninstallString", text);

  SYSTEMTIME today;
  GetLocalTime(&today);
  UIntToStr(text, today.wYear * 10000u + today.wMonth * 100u + today.wDay);
  SetRegistryText(entry, "InstallDate", text);

  SetRegistryNumber(entry, "EstimatedSize", KilobytesWritten());  // what this run wrote, in KB
  SetRegistryNumber(entry, "NoModify", 1);
  SetRegistryNumber(entry, "NoRepair", 1);
}
}  // namespace

bool WriteUninstallEntry(HWND window) {
  if (!context.baseName[0]) return true;
  // The program folder was checked to leave room for the command.
  char keyPath[kComposedTextSize];
  StrJoin(keyPath, kComposedTextSize, kUninstallKey, context.baseName, nullptr);
  HKEY key;
  if (LONG refused = CreateRegistryKey(HKEY_LOCAL_MACHINE, keyPath, key)) {
    ShowWindowsError(window, "The uninstall entry cannot be created.", static_cast<uint32_t>(refused));
    return false;
  }
  if (key) {
    char command[kComposedTextSize];
    StrJoin(command, kComposedTextSize, "\"", context.programDir, context.uninstallerName, "\"", nullptr);
    SetRegistryText(key, "UninstallString", command);
    SetRegistryText(key, "DisplayName", context.productName);
    WriteEntryDetails(key);
    CloseRegistryKey(key);
  }
  RecordInstalled(Keys, "Uninstall", keyPath);
  return true;
}

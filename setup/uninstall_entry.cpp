#include "setup/uninstall_entry.h"

#include "core/maker.h"
#include "core/product_descriptor.h"
#include "core/registry.h"
#include "core/run_log.h"
#include "core/setup_context.h"
#include "support/text.h"

namespace {
constexpr int32_t kTextSize = kDirectorySize + kNameSize + 16;

}  // namespace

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

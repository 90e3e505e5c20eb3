#include "setup/product_values.h"

#include "core/maker.h"
#include "core/registry.h"
#include "core/setup_context.h"
#include "setup/step_refusal.h"
#include "support/text.h"

namespace {
const char kMakerKey[] = QX_MAKER_KEY "\\";
constexpr int32_t kKeyPathSize = 256;  // the maker's key and a registry name of at most 60 characters

// True when nothing was refused; otherwise the message.
bool Written(LONG refusal) {
  if (refusal == ERROR_SUCCESS) return true;
  ShowStepRefusal("product's registry values", "", "written", static_cast<DWORD>(refusal));
  return false;
}
}  // namespace

bool OpenProductKey() {
  for (HKEY& subkey : context.installedSubkeys) subkey = nullptr;
  TakeRecordRefusal();  // what another run in this process left does not count
  char path[kKeyPathSize];
  if (!StrJoin(path, kKeyPathSize, kMakerKey, context.registryName, nullptr)) return Written(ERROR_FILENAME_EXCED_RANGE);
  LONG refusal = CreateRegistryKey(HKEY_LOCAL_MACHINE, path, context.productKey);
  if (!refusal) refusal = CreateRegistryKey(context.productKey, "Installed", context.installedKey);
  if (!refusal) refusal = SetRegistryText(context.productKey, "Location", context.programDir);
  return Written(refusal);
}

bool WriteProductValues() {
  LONG refusal = SetRegistryText(context.productKey, "Location", context.programDir);
  if (!refusal && context.dataDir[0]) refusal = SetRegistryText(context.productKey, "DataLocation", context.dataDir);
  // The uninstaller removes the data folder only when the record says the install made it.
  if (!refusal && context.dataDir[0] && context.ownDataFolder) RecordInstalled(Directories, "Data", context.dataDir);
  if (!refusal) refusal = TakeRecordRefusal();
  return Written(refusal);
}

bool InstalledRecordWritten() { return Written(TakeRecordRefusal()); }

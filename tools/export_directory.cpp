#include "tools/export_directory.h"

namespace {
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

std::vector<uint8_t> BuildExportDirectory(uint32_t rva, const std::string& moduleName, const std::string& exportName,
                                          uint32_t target) {
  // The directory record, then the address, name-pointer and ordinal tables of one entry each,
  // then the two names.
  constexpr size_t kRecord = 40, kFunctions = kRecord, kNames = kFunctions + 4, kOrdinals = kNames + 4,
                   kExportName = kOrdinals + 2;
  const size_t moduleNameAt = kExportName + exportName.size() + 1;
  std::vector<uint8_t> bytes(moduleNameAt + moduleName.size() + 1, 0);

  PutU32(bytes, 12, rva + static_cast<uint32_t>(moduleNameAt));  // Name
  PutU32(bytes, 16, 1);                                          // Base: the first ordinal
  PutU32(bytes, 20, 1);                                          // NumberOfFunctions
  PutU32(bytes, 24, 1);                                          // NumberOfNames
  PutU32(bytes, 28, rva + kFunctions);                           // AddressOfFunctions
  PutU32(bytes, 32, rva + kNames);                               // AddressOfNames
  PutU32(bytes, 36, rva + kOrdinals);                            // AddressOfNameOrdinals
  PutU32(bytes, kFunctions, target);
  PutU32(bytes, kNames, rva + kExportName);
  // The ordinal table's one entry is 0: the name belongs to the first address.
  exportName.copy(reinterpret_cast<char*>(&bytes[kExportName]), exportName.size());
  moduleName.copy(reinterpret_cast<char*>(&bytes[moduleNameAt]), moduleName.size());
  return bytes;
}

// The export directory through which a setup finds its payload: one export, by name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The bytes of an export directory that will lie at address rva, for a module called
// moduleName, whose one export exportName has the address target.
std::vector<uint8_t> BuildExportDirectory(uint32_t rva, const std::string& moduleName, const std::string& exportName,
                                          uint32_t target);

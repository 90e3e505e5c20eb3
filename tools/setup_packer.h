// Makes a setup from a stub and the product's files, and reads a setup's payload back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/payload_writer.h"

// The stub with the payload of files added as the section .data1 and an export directory
// (in a section .edata of its own) whose one export names the payload's first byte; the
// headers and the checksum are brought up to date. moduleName is the setup's file name, as
// the export directory records it. Throws PackError.
std::vector<uint8_t> PackSetup(std::vector<uint8_t> stub, const std::vector<PayloadFile>& files,
                               const std::string& moduleName);

struct ListedEntry {
  std::string name;
  uint32_t size;
  uint32_t packedSize;
  uint32_t dataOffset;
  bool stored;
};

struct SetupListing {
  uint32_t stubSize;   // the file bytes before the payload's section
  uint32_t payloadSize;  // 20 + totalSize
  bool checksumMatches;
  std::vector<ListedEntry> entries;
};

// Finds the payload through its export, verifies its digest and walks its directory.
// Throws PackError when there is no payload, the digest does not match or the directory
// leaves the data area.
SetupListing ListSetup(const std::vector<uint8_t>& setup);

// The listing as the tool prints it.
std::string FormatListing(const SetupListing& listing);

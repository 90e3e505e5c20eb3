// Makes a setup from a stub and the product's files, and reads a setup's payload back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/pack_output.h"
#include "tools/payload_writer.h"

struct PackResult {
  uint32_t stubSize;     // the file bytes before the payload's section
  uint64_t payloadSize;  // 20 + totalSize
  bool signatureRemoved;  // the stub was signed; its now void signature is not carried over
};

// Writes to out the stub with the payload of sources added as the section .data1 and an
// export directory (in a section .edata of its own) whose one export names the payload's
// first byte; the headers and the checksum are brought up to date. A stub's Authenticode
// signature, which cannot hold for the setup, is dropped. moduleName is the setup's file
// name, as the export directory records it. Throws PackError.
PackResult WriteSetup(std::vector<uint8_t> stub, const std::vector<PayloadSource>& sources,
                      const std::string& moduleName, PackOutput& out, const PackOptions& options = {});

// The same, in memory.
std::vector<uint8_t> PackSetup(std::vector<uint8_t> stub, const std::vector<PayloadFile>& files,
                               const std::string& moduleName);

struct ListedEntry {
  std::string name;
  uint32_t size;
  uint32_t packedSize;
  uint32_t dataOffset;
  bool stored;
  uint8_t method;  // PayloadMethod, for an entry that is not stored
};

struct SetupListing {
  uint32_t stubSize;   // the file bytes before the payload's section
  uint32_t payloadSize;  // 20 + totalSize
  bool checksumMatches;
  bool methodTable;  // the directory begins with a method table, which entries leaves out
  std::vector<ListedEntry> entries;
};

// Finds the payload through its export, verifies its digest and walks its directory.
// Throws PackError when there is no payload, the digest does not match or the directory
// leaves the data area.
SetupListing ListSetup(const std::vector<uint8_t>& setup);

// The listing as the tool prints it.
std::string FormatListing(const SetupListing& listing);

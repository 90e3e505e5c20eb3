// Builds the payload that a setup carries: header, directory and the entries' data, each one
// raw Deflate stream or, when that would not be smaller, stored as is; or, when the method
// allows, whichever of Deflate, LZMA and LZMA after the x86 filter is smallest. Deflate runs
// on all cores, small files one each and large ones in pieces joined into one stream; LZMA
// makes one stream of each file, or a chain of segments of a large one, side by side as far as
// the memory limit allows.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/pack_options.h"

class PackOutput;

struct PayloadFile {
  std::string name;  // UTF-8, as given; stored with its ASCII letters in lower case
  std::vector<uint8_t> bytes;
};

// The payload name of a file given as PATH or PATH=NAME: NAME, or else the last part of PATH.
std::string PayloadName(const std::string& argument, std::string* path);

// A source that reads the file at path; throws PackError when it cannot be read or is larger
// than a payload may be.
PayloadSource FileSource(const std::string& name, const std::string& path);
PayloadSource MemorySource(const std::string& name, std::vector<uint8_t> bytes);

// Writes the whole payload for the sources, in this order, at offset at of out and returns its
// length (20 + totalSize). Throws PackError on a name that is not UTF-8 or does not fit its
// field, a duplicate name, an empty file or a payload beyond the format's limits, before anything is written.
uint64_t WritePayload(const std::vector<PayloadSource>& sources, PackOutput& out, uint64_t at,
                      const PackOptions& options = {});

// The payload in memory.
std::vector<uint8_t> BuildPayload(const std::vector<PayloadFile>& files, const PackOptions& options = {});

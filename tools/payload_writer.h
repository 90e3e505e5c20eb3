// Builds the payload that a setup carries: header, directory and the entries' data, each one
// raw Deflate stream or, when that would not be smaller, stored as is.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PayloadFile {
  std::string name;  // as given; stored in lower case
  std::vector<uint8_t> bytes;
};

// The largest payload the setup can hash in one piece (its length is a signed 32-bit value),
// counted from the first byte after the digest.
constexpr uint64_t kMaxTotalSize = 0x7FFFFFFF;

// The payload name of a file given as PATH or PATH=NAME: NAME, or else the last part of PATH.
std::string PayloadName(const std::string& argument, std::string* path);

// The whole payload for the files in this order; throws PackError on a name that does not fit
// its field, a duplicate name, an empty file or a payload beyond the format's limits.
std::vector<uint8_t> BuildPayload(const std::vector<PayloadFile>& files);

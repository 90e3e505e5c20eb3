// The benchmarks' samples: raw Deflate streams with the size of what they decode to.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct Sample {
  std::string name;
  std::vector<uint8_t> stream;
  size_t size;
};

// Each path that is a packed setup (an executable with a .data1 section) gives its payload's
// compressed entries as they are; any other file is compressed with libdeflate at level 12, as
// the packer does. Without paths: a few megabytes of generated mixed data.
std::vector<Sample> Samples(const std::vector<std::string>& paths);

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data);  // libdeflate, level 12

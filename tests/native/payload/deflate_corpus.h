// Deterministic sample data for the decoder's tests and benchmark: text, machine code-like
// binary, incompressible bytes, long runs and tiny inputs.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct CorpusItem {
  std::string name;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> MakeText(size_t size, uint32_t seed);
std::vector<uint8_t> MakeBinary(size_t size, uint32_t seed);
std::vector<uint8_t> MakeRandom(size_t size, uint32_t seed);
std::vector<uint8_t> MakeRuns(size_t size, uint32_t seed);

// The mixed set the round-trip tests use; scale multiplies the sizes of the larger items.
std::vector<CorpusItem> MixedCorpus(size_t scale = 1);

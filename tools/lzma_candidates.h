// Each entry's smallest LZMA form, with and without the x86 filter, made on several threads
// within a memory limit and kept in temporary files until the payload is written.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "tools/payload_writer.h"

struct LzmaCandidate {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};  // the data, from its first byte
  uint64_t size = 0;  // 0: none
  bool x86 = false;
};

// One candidate per source, in order. PE images are encoded both ways and keep the smaller.
// Threads take the largest files first, each as many at once as their encoders' memory
// (LzmaEncoderMemory) allows within options.lzmaMemoryLimit. progress is called now and then
// with the bytes encoded so far out of all to be encoded. Throws PackError.
std::vector<LzmaCandidate> EncodeLzmaCandidates(const std::vector<PayloadSource>& sources, const PackOptions& options);

// Copies a candidate's data to out at offset.
void CopyCandidate(const LzmaCandidate& candidate, PackOutput& out, uint64_t at);

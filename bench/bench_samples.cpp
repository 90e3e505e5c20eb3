/*
 * Turns files into raw Deflate streams paired with their decoded sizes. Samples reads each file
 * whole and offers it to SetupEntries, which locates the payload through PayloadSection and copies
 * out entries; if none come back, the whole file goes through Compress. Empty files add nothing,
 * and one that cannot be opened ends the process with exit code 2.
 */
#include "bench/bench_samples.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "payload/payload_layout.h"
#include "tests/native/payload/deflate_corpus.h"

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& data) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
  // The bound covers the worst case for this input, so the compressor cannot run out of room; the
  // resize then trims to the real length.
  Bytes out(libdeflate_deflate_compress_bound(compressor, data.size()));
  out.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

namespace {

// Little-endian; the top byte is widened first because shifting 0x80 or more by 24 would overflow
// int. The caller ensures at + 3 is inside b.
uint32_t Read32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// The raw bytes of a PE file's .data1 section, or nothing.
Bytes PayloadSection(const Bytes& file) {
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return {};
  size_t pe = Read32(file, 0x3c);
  if (pe + 24 > file.size() || std::memcmp(&file[pe], "PE\0\0", 4) != 0) return {};
  size_t sections = file[pe + 6] | file[pe + 7] << 8;
  // The section table follows the optional header: pe 0x80 with a size field of 0xE0 gives 0x178.
  size_t table = pe + 24 + (file[pe + 20] | file[pe + 21] << 8);
  for (size_t i = 0; i < sections && table + 40 * (i + 1) <= file.size(); ++i) {
    size_t header = table + 40 * i;
    // Seven bytes take in the terminating NUL, so a name like .data10 does not match.
    if (std::memcmp(&file[header], ".data1\0", 7) != 0) continue;
    size_t rawSize = Read32(file, header + 16), rawOffset = Read32(file, header + 20);
    if (rawOffset + rawSize > file.size()) return {};
    return Bytes(file.begin() + rawOffset, file.begin() + rawOffset + rawSize);
  }
  return {};
}

// A packed setup's compressed entries, or nothing when the file is no packed setup.
std::vector<Sample> SetupEntries(const std::string& path, const Bytes& file) {
  Bytes payload = PayloadSection(file);
  PayloadView view;
  if (payload.size() < sizeof(PayloadHeader) || !WalkPayload(payload.data(), view)) return {};
  std::vector<Sample> samples;
  for (int32_t i = 0; i < view.entryCount; ++i) {
    const PayloadEntry& entry = view.directory[i];
    const uint8_t* data = EntryData(view, entry);
    if (!data || entry.packedSize == entry.size) continue;
    // A packedSize running past the payload is cut at view.end.
    size_t packed = std::min<size_t>(entry.packedSize, static_cast<size_t>(view.end - data));
    samples.push_back({path + ":" + entry.name, Bytes(data, data + packed), entry.size});
  }
  return samples;
}

}  // namespace

std::vector<Sample> Samples(const std::vector<std::string>& paths) {
  std::vector<Sample> samples;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "inflate_benchmark: cannot read %s\n", path.c_str());
      std::exit(2);
    }
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Sample> entries = SetupEntries(path, file);
    // A setup whose entries were all skipped also lands in the branch below and is compressed
    // whole.
    if (!entries.empty()) {
      samples.insert(samples.end(), entries.begin(), entries.end());
    } else if (!file.empty()) {
      samples.push_back({path, Compress(file), file.size()});
    }
  }
  if (paths.empty()) {
    for (CorpusItem& item : MixedCorpus(4))
      if (item.data.size() > 10000) samples.push_back({item.name, Compress(item.data), item.data.size()});
  }
  return samples;
}


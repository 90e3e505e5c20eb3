#include "tools/payload_writer.h"

#include <libdeflate.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <set>

#include "payload/md5.h"
#include "payload/payload_layout.h"
#include "tools/pack_error.h"

namespace {
constexpr int kStrongestLevel = 12;
constexpr size_t kNameField = sizeof(PayloadEntry::name);

// Only ASCII letters change case, as in the setup's own name comparisons.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

void CheckNames(const std::vector<PayloadFile>& files) {
  std::set<std::string> seen;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& name = files[i].name;
    bool last = i + 1 == files.size();
    // A 13-character name is ended by the isLast byte, so only the last entry loses one.
    size_t limit = last ? kNameField - 1 : kNameField;
    if (name.empty()) throw PackError("empty payload name");
    if (name.find_first_of("\\/") != std::string::npos)
      throw PackError("name '" + name + "' has a directory part");
    if (name.size() > limit)
      throw PackError("name '" + name + "' is longer than " + std::to_string(limit) + " characters" +
                      (last ? " (the last entry's limit)" : ""));
    if (!seen.insert(AsciiLower(name)).second) throw PackError("duplicate name '" + name + "'");
    if (files[i].bytes.empty()) throw PackError("file for '" + name + "' is empty");
  }
}

// One raw Deflate stream when it is smaller than the input, else nothing.
std::vector<uint8_t> Deflate(libdeflate_compressor* compressor, const std::vector<uint8_t>& input) {
  std::vector<uint8_t> packed(input.size());
  size_t n = libdeflate_deflate_compress(compressor, input.data(), input.size(), packed.data(), input.size() - 1);
  packed.resize(n);  // 0: it did not fit in fewer bytes than the input
  return packed;
}

void PutU32(uint8_t* p, uint64_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

std::string PayloadName(const std::string& argument, std::string* path) {
  size_t equals = argument.rfind('=');
  *path = argument.substr(0, equals);
  std::string name = equals == std::string::npos ? path->substr(path->find_last_of('/') + 1) : argument.substr(equals + 1);
  return AsciiLower(name);
}

std::vector<uint8_t> BuildPayload(const std::vector<PayloadFile>& input) {
  if (input.empty()) throw PackError("no files to pack");
  std::vector<PayloadFile> files = input;
  for (PayloadFile& file : files) file.name = AsciiLower(file.name);
  CheckNames(files);

  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(kStrongestLevel), libdeflate_free_compressor);
  if (!compressor) throw PackError("out of memory for the compressor");

  const uint64_t directorySize = files.size() * sizeof(PayloadEntry);
  if (directorySize > kMaxTotalSize) throw PackError("too many files");
  std::vector<uint8_t> payload(sizeof(PayloadHeader) + directorySize);
  uint64_t dataSize = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<uint8_t>& bytes = files[i].bytes;
    if (bytes.size() > kMaxTotalSize) throw PackError("file for '" + files[i].name + "' is too large");
    std::vector<uint8_t> packed = Deflate(compressor.get(), bytes);
    const std::vector<uint8_t>& data = packed.empty() ? bytes : packed;
    if (directorySize + dataSize + data.size() > kMaxTotalSize)
      throw PackError("payload exceeds " + std::to_string(kMaxTotalSize) + " bytes");

    uint8_t* entry = payload.data() + sizeof(PayloadHeader) + i * sizeof(PayloadEntry);
    std::memcpy(entry, files[i].name.data(), files[i].name.size());  // the rest stays zero
    entry[offsetof(PayloadEntry, isLast)] = i + 1 == files.size();
    PutU32(entry + offsetof(PayloadEntry, packedSize), data.size());
    PutU32(entry + offsetof(PayloadEntry, size), bytes.size());
    PutU32(entry + offsetof(PayloadEntry, dataOffset), dataSize);
    payload.insert(payload.end(), data.begin(), data.end());
    dataSize += data.size();
  }

  uint64_t totalSize = directorySize + dataSize;
  PutU32(payload.data(), totalSize);
  Md5Digest(payload.data() + sizeof(PayloadHeader), payload.data() + offsetof(PayloadHeader, digest),
            static_cast<int32_t>(totalSize));
  return payload;
}

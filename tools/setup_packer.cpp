#include "tools/setup_packer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "payload/payload_layout.h"
#include "tools/export_directory.h"
#include "tools/pack_error.h"
#include "tools/pe_image.h"

namespace {
const char kPayloadSection[] = ".data1";
const char kExportSection[] = ".edata";
}  // namespace

PackResult WriteSetup(std::vector<uint8_t> stub, const std::vector<PayloadSource>& sources,
                      const std::string& moduleName, PackOutput& out, const PackOptions& options) {
  PeImage image(std::move(stub));
  if (image.FindSection(kPayloadSection)) throw PackError("the stub already has a payload (a .data1 section)");
  // Either half of the directory entry counts as existing exports, because SetDirectory below
  // replaces both.
  if (image.DirectoryRva(kExportDirectory) || image.DirectorySize(kExportDirectory))
    throw PackError("the stub already has exports");
  // The payload's section must be exactly as long as the payload, so the export directory
  // gets a section of its own.
  if (image.FreeSectionHeaders() < 2) throw PackError("the stub has no room for another section header");
  PackResult result{};
  result.signatureRemoved = image.RemoveCertificates();

  // The payload goes where its section will begin; the headers follow once its size is known.
  const uint64_t stubSize = image.bytes().size();
  // Rounds up to the file alignment: with an alignment of 512, a stub of 1000 bytes puts the
  // payload at 1024.
  const uint64_t payloadAt = (stubSize + image.FileAlignment() - 1) / image.FileAlignment() * image.FileAlignment();
  out.Resize(payloadAt);
  const uint64_t payloadSize = WritePayload(sources, out, payloadAt, options);
  const PeSection payload = image.PlaceSection(kPayloadSection, static_cast<uint32_t>(payloadSize), stubSize,
                                               kSectionInitialisedData | kSectionRead | kSectionWrite);
  // The payload is already written at payloadAt, so a section placed anywhere else would describe
  // the wrong bytes.
  if (payload.rawOffset != payloadAt) throw PackError("the payload's section moved");
  const uint64_t payloadEnd = uint64_t{payload.rawOffset} + payload.rawSize;
  // The directory holds addresses relative to the image, so its own must be known before it is
  // built; no section may be placed between this call and the PlaceSection that uses it.
  const uint32_t exportRva = image.NextSectionRva();
  std::vector<uint8_t> exports = BuildExportDirectory(exportRva, moduleName, QX_PAYLOAD_EXPORT, payload.virtualAddress);
  const PeSection exportSection = image.PlaceSection(kExportSection, static_cast<uint32_t>(exports.size()), payloadEnd,
                                                     kSectionInitialisedData | kSectionRead);
  image.SetDirectory(kExportDirectory, exportRva, static_cast<uint32_t>(exports.size()));
  out.Resize(payloadEnd);
  // Padded only now, since the section and the directory entry above record the unpadded length.
  exports.resize(exportSection.rawSize, 0);
  out.WriteAt(exportSection.rawOffset, exports.data(), exports.size());
  // Written after both sections and the directory entry are in the headers; an earlier copy would
  // lack them.
  out.WriteAt(0, image.bytes().data(), image.bytes().size());

  // The checksum covers the whole file, read back piece by piece.
  const uint64_t fileSize = uint64_t{exportSection.rawOffset} + exportSection.rawSize;
  PeChecksumSum sum(image.ChecksumOffset());
  // A file of 2,500,000 bytes is read as two pieces of 1,048,576 and one of 402,848.
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t done = 0; done < fileSize;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), fileSize - done));
    out.ReadAt(done, buffer.data(), n);
    sum.Add(buffer.data(), n);
    done += n;
  }
  uint8_t checksum[4];
  // Lowest byte first: 0x00012345 is stored as 45 23 01 00. Finish runs once per byte, so it must
  // give the same value each time.
  for (int i = 0; i < 4; ++i) checksum[i] = static_cast<uint8_t>(sum.Finish() >> (8 * i));
  out.WriteAt(image.ChecksumOffset(), checksum, sizeof checksum);

  // The padded length, 1024 in the example above, not the stub's own 1000.
  result.stubSize = static_cast<uint32_t>(payloadAt);
  result.payloadSize = payloadSize;
  return result;
}

std::vector<uint8_t> PackSetup(std::vector<uint8_t> stub, const std::vector<PayloadFile>& files,
                               const std::string& moduleName) {
  std::vector<PayloadSource> sources;
  for (const PayloadFile& file : files) sources.push_back(MemorySource(file.name, file.bytes));
  MemoryOutput out;
  WriteSetup(std::move(stub), sources, moduleName, out);
  return std::move(out.bytes());
}

SetupListing ListSetup(const std::vector<uint8_t>& setup) {
  PeImage image(setup);
  uint32_t rva = image.FindExport(QX_PAYLOAD_EXPORT);
  if (!rva) throw PackError("no payload (no export " QX_PAYLOAD_EXPORT ")");
  uint32_t available = 0;
  const uint8_t* payload = image.BytesAt(rva, &available);
  if (!payload) throw PackError("the payload export points outside the file");
  // WalkPayload receives no length, so the digest is checked first, within the bytes available.
  if (!PayloadDigestMatches(payload, available)) throw PackError("the payload's digest does not match: the file is damaged");
  PayloadView view;
  if (!WalkPayload(payload, view)) throw PackError("the payload's directory has no last entry");

  SetupListing listing;
  const PeSection* section = image.FindSection(kPayloadSection);
  listing.stubSize = section ? section->rawOffset : static_cast<uint32_t>(payload - setup.data());
  listing.payloadSize = static_cast<uint32_t>(view.end - payload);
  listing.checksumMatches = image.StoredChecksum() == image.ComputeChecksum();
  listing.methodTable = MethodTable(view.directory, view.entryCount, view.data, view.end) != nullptr;
  for (int32_t i = 0; i < view.entryCount; ++i) {
    const PayloadEntry& entry = view.directory[i];
    // Subtracting avoids a 32-bit overflow of offset plus size, but needs an offset inside the
    // area, so EntryData is asked first. In an area of 1000 bytes, an entry at 600 may hold 400
    // bytes, not 401.
    if (!EntryData(view, entry) || entry.packedSize > static_cast<uint32_t>(view.end - view.data) - entry.dataOffset)
      throw PackError("entry " + std::to_string(i) + " lies outside the data area");
    // The method table's own entry has passed the bounds check but is no product file.
    if (i == 0 && listing.methodTable) continue;
    // A name may fill its field without a closing zero, hence strnlen. The index i still counts
    // the method table's entry.
    listing.entries.push_back(
        {std::string(entry.name, strnlen(entry.name, sizeof entry.name)), entry.size, entry.packedSize,
         entry.dataOffset, entry.packedSize == entry.size, EntryMethod(view.directory, view.data, i)});
  }
  return listing;
}

std::string FormatListing(const SetupListing& listing) {
  std::string text;
  char line[160];
  std::snprintf(line, sizeof line, "stub %u bytes, payload %u bytes, digest ok, checksum %s\n", listing.stubSize,
                listing.payloadSize, listing.checksumMatches ? "ok" : "wrong");
  text += line;
  std::snprintf(line, sizeof line, "%-13s %10s %10s  %-7s %6s\n", "name", "size", "packed", "method", "ratio");
  text += line;
  uint64_t size = 0, packed = 0;
  for (const ListedEntry& entry : listing.entries) {
    const char* method = entry.stored                      ? "stored"
                         : entry.method == kMethodLzma     ? "lzma"
                         : entry.method == kMethodLzmaX86  ? "lzma-x86"
                                                           : "deflate";
    // Padded by characters, not bytes: a UTF-8 continuation byte takes no column.
    int width = 13;
    for (char c : entry.name) width += (static_cast<uint8_t>(c) & 0xC0) == 0x80;
    std::snprintf(line, sizeof line, "%-*s %10u %10u  %-7s %5.1f%%\n", width, entry.name.c_str(), entry.size,
                  entry.packedSize, method, entry.size ? 100.0 * entry.packedSize / entry.size : 0.0);
    text += line;
    size += entry.size;
    packed += entry.packedSize;
  }
  std::snprintf(line, sizeof line, "%zu files, %llu bytes, packed %llu (%.1f%%)\n", listing.entries.size(),
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(packed),
                size ? 100.0 * packed / size : 0.0);
  text += line;
  return text;
}

/*
 * Parses a 32-bit PE file held whole in memory, checks it once while constructing, and then edits
 * its headers in place. The constructor stores the offsets of the headers and a parsed copy of the
 * section table; the later methods read and write through those offsets without checking them
 * again. Adding a section changes both the raw header bytes and the parsed copy, so the two stay
 * in step. A signature has to be dropped before a section is added, and the checksum updated after
 * the last edit, since no other edit refreshes it.
 */
#include "tools/pe_image.h"

#include <algorithm>
#include <cstring>

#include "tools/pack_error.h"

namespace {
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kMagicPe32 = 0x010B;
constexpr uint16_t kExecutableImage = 0x0002;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kDirectoriesAt = 96;  // data directory offset in a PE32 optional header

// Optional header fields, as offsets from its start.
constexpr size_t kSizeOfInitializedData = 8;
constexpr size_t kSectionAlignment = 32;
constexpr size_t kFileAlignment = 36;
constexpr size_t kSizeOfImage = 56;
constexpr size_t kSizeOfHeaders = 60;
constexpr size_t kCheckSum = 64;
constexpr size_t kNumberOfRvaAndSizes = 92;

[[noreturn]] void NotPe(const std::string& why) { throw PackError("not a 32-bit x86 PE executable: " + why); }

// Zero is refused explicitly, because n & (n - 1) is zero for it too and AlignUp divides by the
// alignment.
bool PowerOfTwo(uint32_t n) { return n && !(n & (n - 1)); }

// Works in 64 bits so that a result past 4 GB stays visible to the callers, which compare it with
// 0xFFFFFFFF. Example: 0x1234 aligned to 0x200 gives 0x1433 / 0x200 = 0xA, times 0x200 = 0x1400.
uint64_t AlignUp(uint64_t n, uint32_t alignment) { return (n + alignment - 1) / alignment * alignment; }
}  // namespace

void PeChecksumSum::Add(const uint8_t* bytes, size_t length) {
  // The position is odd only after a piece of odd length; going on from there would pair the bytes
  // into the wrong words.
  if (position_ % 2) throw PackError("checksum pieces of odd length");
  for (size_t i = 0; i < length; i += 2) {
    uint64_t at = position_ + i;
    // The checksum field is four bytes long, hence two words are left out of the sum; they still
    // count towards the length.
    if (at == checksumOffset_ || at == checksumOffset_ + 2) continue;
    // A last odd byte is summed as a word whose high byte is zero.
    sum_ += bytes[i] | (i + 1 < length ? bytes[i + 1] << 8 : 0);
    // Folding the carry back at each word keeps the sum at 0x10000 or less: 0x1FFFF becomes 0xFFFF
    // + 1 = 0x10000.
    sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
  }
  position_ += length;
}

uint32_t PeChecksumSum::Finish() const {
  // The last fold in Add can leave exactly 0x10000, so one more is needed to get down to 16 bits:
  // 0x10000 becomes 1.
  uint64_t sum = (sum_ & 0xFFFF) + (sum_ >> 16);
  return static_cast<uint32_t>(sum + position_);
}

uint32_t PeChecksum(const std::vector<uint8_t>& file, size_t checksumOffset) {
  PeChecksumSum sum(checksumOffset);
  sum.Add(file.data(), file.size());
  return sum.Finish();
}

PeImage::PeImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  // The 64 bytes also guarantee that the offset at 0x3C can be read and that the subtraction in
  // the next check does not wrap below zero.
  if (bytes_.size() < 64 || bytes_[0] != 'M' || bytes_[1] != 'Z') NotPe("no MZ header");
  size_t peHeader = U32(0x3C);
  // The sizes are subtracted from the file's length, not added to the offset, so an offset near 4
  // GB cannot overflow. Passing this means that the signature and the whole file header lie inside
  // the file.
  if (peHeader > bytes_.size() - 4 - kFileHeaderSize || std::memcmp(&bytes_[peHeader], "PE\0\0", 4) != 0)
    NotPe("no PE signature");
  fileHeader_ = peHeader + 4;
  if (U16(fileHeader_) != kMachineI386) NotPe("the machine is not i386");
  if (!(U16(fileHeader_ + 18) & kExecutableImage)) NotPe("not marked executable");
  size_t optionalSize = U16(fileHeader_ + 16);
  optionalHeader_ = fileHeader_ + kFileHeaderSize;
  // With at least 96 bytes present, each fixed field up to the directory count can be read without
  // further checks.
  if (optionalSize < kDirectoriesAt || optionalHeader_ + optionalSize > bytes_.size() ||
      U16(optionalHeader_) != kMagicPe32)
    NotPe("no PE32 optional header");
  directoryCount_ = U32(optionalHeader_ + kNumberOfRvaAndSizes);
  // Multiplying by 8ull keeps a huge count from wrapping in 32 bits. Sixteen entries, for example,
  // need 96 + 128 = 224 bytes of optional header.
  if (directoryCount_ < 1 || kDirectoriesAt + 8ull * directoryCount_ > optionalSize)
    NotPe("no export directory entry");
  sectionAlignment_ = U32(optionalHeader_ + kSectionAlignment);
  fileAlignment_ = U32(optionalHeader_ + kFileAlignment);
  if (!PowerOfTwo(fileAlignment_) || !PowerOfTwo(sectionAlignment_) || fileAlignment_ > sectionAlignment_)
    NotPe("bad alignment");

  // The table's place follows from the declared size of the optional header, not from the number
  // of directory entries.
  sectionTable_ = optionalHeader_ + optionalSize;
  size_t count = U16(fileHeader_ + 2);
  if (sectionTable_ + count * kSectionHeaderSize > bytes_.size()) NotPe("section table beyond the file");
  for (size_t i = 0; i < count; ++i) {
    size_t at = sectionTable_ + i * kSectionHeaderSize;
    PeSection section;
    // A name of eight characters fills its field with no terminator, so the scan is bounded.
    section.name.assign(reinterpret_cast<const char*>(&bytes_[at]), strnlen(reinterpret_cast<const char*>(&bytes_[at]), 8));
    section.virtualSize = U32(at + 8);
    section.virtualAddress = U32(at + 12);
    section.rawSize = U32(at + 16);
    section.rawOffset = U32(at + 20);
    section.characteristics = U32(at + 36);
    // A section without raw data may carry any offset, so only sections with raw data are checked.
    // BytesAt relies on this check when it indexes the file.
    if (section.rawSize && uint64_t{section.rawOffset} + section.rawSize > bytes_.size())
      NotPe("section " + section.name + " beyond the file");
    sections_.push_back(section);
  }
}

// The first section of that name wins. The pointer leads into sections_, so adding a section can
// invalidate it.
const PeSection* PeImage::FindSection(const std::string& name) const {
  for (const PeSection& section : sections_)
    if (section.name == name) return &section;
  return nullptr;
}

// The cast turns a negative index into a large one, so that it too reads as an absent entry, 0.
uint32_t PeImage::DirectoryRva(int index) const {
  return uint32_t(index) < directoryCount_ ? U32(optionalHeader_ + kDirectoriesAt + 8 * index) : 0;
}

uint32_t PeImage::DirectorySize(int index) const {
  return uint32_t(index) < directoryCount_ ? U32(optionalHeader_ + kDirectoriesAt + 8 * index + 4) : 0;
}

void PeImage::SetDirectory(int index, uint32_t rva, uint32_t size) {
  if (uint32_t(index) >= directoryCount_) throw PackError("no data directory entry " + std::to_string(index));
  PutU32(optionalHeader_ + kDirectoriesAt + 8 * index, rva);
  PutU32(optionalHeader_ + kDirectoriesAt + 8 * index + 4, size);
}

int PeImage::FreeSectionHeaders() const {
  // The headers end where the first section begins, in the file and in memory; what lies
  // between the table and that end must be unused (zero) to take a new header.
  uint64_t end = U32(optionalHeader_ + kSizeOfHeaders);
  for (const PeSection& section : sections_) {
    // The offset of a section with no raw data means nothing, and a zero there would leave no room
    // at all.
    if (section.rawSize) end = std::min<uint64_t>(end, section.rawOffset);
    end = std::min<uint64_t>(end, section.virtualAddress);
  }
  // SizeOfHeaders may claim more than the file holds; the scan below must stay inside bytes_.
  end = std::min<uint64_t>(end, bytes_.size());
  size_t from = sectionTable_ + sections_.size() * kSectionHeaderSize;
  if (end <= from) return 0;
  auto used = std::find_if(bytes_.begin() + from, bytes_.begin() + end, [](uint8_t b) { return b != 0; });
  // Only whole headers count: 100 zero bytes after the table give 100 / 40 = 2.
  return static_cast<int>((used - (bytes_.begin() + from)) / kSectionHeaderSize);
}

// Takes the larger of virtual and raw size for each section, so the new one overlaps neither.
// Example: a last section at 0x3000 with size 0x1234 ends at 0x4234, and with an alignment of
// 0x1000 the next begins at 0x5000.
uint32_t PeImage::NextSectionRva() const {
  uint64_t end = AlignUp(U32(optionalHeader_ + kSizeOfHeaders), sectionAlignment_);
  for (const PeSection& section : sections_)
    end = std::max<uint64_t>(end, uint64_t{section.virtualAddress} + std::max(section.virtualSize, section.rawSize));
  end = AlignUp(end, sectionAlignment_);
  if (end > 0xFFFFFFFF) throw PackError("the image has no address room for another section");
  return static_cast<uint32_t>(end);
}

// All the checks come before the first write, so a refused section leaves the image unchanged. The
// address is also taken before the section joins sections_, as NextSectionRva would otherwise
// count the section itself.
PeSection PeImage::PlaceSection(const std::string& name, uint32_t virtualSize, uint64_t fileEnd,
                                uint32_t characteristics) {
  if (FreeSectionHeaders() < 1) throw PackError("no room for another section header");
  if (name.size() > 8) throw PackError("bad section " + name);
  PeSection section{name, virtualSize, NextSectionRva(), 0, 0, characteristics};
  uint64_t imageEnd = AlignUp(uint64_t{section.virtualAddress} + virtualSize, sectionAlignment_);
  uint64_t rawOffset = AlignUp(fileEnd, fileAlignment_);
  uint64_t rawSize = AlignUp(virtualSize, fileAlignment_);
  if (imageEnd > 0xFFFFFFFF || rawOffset + rawSize > 0xFFFFFFFF) throw PackError("the image would exceed 4 GB");
  section.rawOffset = static_cast<uint32_t>(rawOffset);
  section.rawSize = static_cast<uint32_t>(rawSize);

  size_t header = sectionTable_ + sections_.size() * kSectionHeaderSize;
  // FreeSectionHeaders has found this slot to be all zero, which pads a short name and leaves the
  // header fields not written here at zero.
  std::memcpy(&bytes_[header], name.data(), name.size());
  PutU32(header + 8, section.virtualSize);
  PutU32(header + 12, section.virtualAddress);
  PutU32(header + 16, section.rawSize);
  PutU32(header + 20, section.rawOffset);
  PutU32(header + 36, characteristics);
  sections_.push_back(section);
  // The count is taken after the push, so it includes the new section.
  PutU16(fileHeader_ + 2, static_cast<uint16_t>(sections_.size()));
  PutU32(optionalHeader_ + kSizeOfImage, static_cast<uint32_t>(imageEnd));
  if (characteristics & kSectionInitialisedData)
    PutU32(optionalHeader_ + kSizeOfInitializedData, U32(optionalHeader_ + kSizeOfInitializedData) + section.rawSize);
  return section;
}

// The data may be shorter than the section, never longer. Example with a file alignment of 0x200:
// a file of 0x1010 bytes is padded to 0x1200, 0x50 bytes of data follow, and for a virtual size of
// 0x300 zeros fill the raw size of 0x400, so the file ends at 0x1600.
uint32_t PeImage::AddSection(const std::string& name, uint32_t virtualSize, const std::vector<uint8_t>& data,
                             uint32_t characteristics) {
  if (data.size() > virtualSize) throw PackError("bad section " + name);
  PeSection section = PlaceSection(name, virtualSize, bytes_.size(), characteristics);
  bytes_.resize(section.rawOffset, 0);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  bytes_.resize(uint64_t{section.rawOffset} + section.rawSize, 0);
  return section.virtualAddress;
}

// Works only while the table is the last thing in the file. The file is cut at the table's offset
// and the entry cleared, so a second call returns false.
bool PeImage::RemoveCertificates() {
  uint32_t offset = DirectoryRva(kCertificateDirectory), size = DirectorySize(kCertificateDirectory);
  if (!offset && !size) return false;
  uint64_t sectionsEnd = U32(optionalHeader_ + kSizeOfHeaders);
  for (const PeSection& section : sections_)
    sectionsEnd = std::max<uint64_t>(sectionsEnd, uint64_t{section.rawOffset} + section.rawSize);
  if (offset < sectionsEnd || uint64_t{offset} + size != bytes_.size())
    throw PackError("the stub's certificate table is not at the end of the file");
  bytes_.resize(offset);
  SetDirectory(kCertificateDirectory, 0, 0);
  return true;
}

// Looks only at sections, so an address within the headers gives null. The pointer holds until
// bytes_ is resized.
const uint8_t* PeImage::BytesAt(uint32_t rva, uint32_t* available) const {
  for (const PeSection& section : sections_) {
    // A virtual size of zero is taken to mean the raw size.
    uint32_t inMemory = section.virtualSize ? section.virtualSize : section.rawSize;
    // Past the raw size there are no file bytes, and past the virtual size only padding. With
    // address 0x1000, virtual size 0x300 and raw size 0x200, 0x1180 has 0x80 bytes available and
    // 0x1250 has none.
    uint32_t length = std::min(inMemory, section.rawSize);
    if (rva >= section.virtualAddress && rva - section.virtualAddress < length) {
      uint32_t skip = rva - section.virtualAddress;
      *available = length - skip;
      return &bytes_[section.rawOffset + skip];
    }
  }
  *available = 0;
  return nullptr;
}

// Walks the name table in order and stops at the first match. The match's position selects an
// entry in the ordinal table, which in turn gives the index into the function table. Exports
// without a name are not found.
uint32_t PeImage::FindExport(const std::string& name) const {
  uint32_t room = 0;
  const uint8_t* directory = BytesAt(DirectoryRva(kExportDirectory), &room);
  if (!DirectoryRva(kExportDirectory) || !directory) return 0;
  // The directory is 40 bytes long, and the last field read below ends there.
  if (room < 40) throw PackError("damaged export directory");
  // Resolves an address and insists that need bytes follow it within the same section.
  auto at = [this](uint32_t rva, uint32_t need) {
    uint32_t n = 0;
    const uint8_t* p = BytesAt(rva, &n);
    if (!p || n < need) throw PackError("damaged export directory");
    return p;
  };
  auto u32 = [](const uint8_t* p) { return uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; };
  uint32_t functionCount = u32(directory + 20), nameCount = u32(directory + 24);
  uint32_t functions = u32(directory + 28), names = u32(directory + 32), ordinals = u32(directory + 36);
  for (uint32_t i = 0; i < nameCount; ++i) {
    uint32_t left = 0;
    auto* text = reinterpret_cast<const char*>(BytesAt(u32(at(names + 4 * i, 4)), &left));
    size_t length = text ? strnlen(text, left) : left;
    if (length == left) throw PackError("damaged export directory");  // no name, or no end to it
    if (name != std::string(text, length)) continue;
    // Ordinal entries are two bytes wide and function entries four: a match at name 3 reads at
    // ordinals + 6, and an index of 5 found there reads at functions + 20.
    const uint8_t* ordinal = at(ordinals + 2 * i, 2);
    uint32_t index = ordinal[0] | ordinal[1] << 8;
    if (index >= functionCount) throw PackError("damaged export directory");
    return u32(at(functions + 4 * index, 4));
  }
  return 0;
}

uint32_t PeImage::StoredChecksum() const { return U32(optionalHeader_ + kCheckSum); }

uint32_t PeImage::ComputeChecksum() const { return PeChecksum(bytes_, ChecksumOffset()); }

size_t PeImage::ChecksumOffset() const { return optionalHeader_ + kCheckSum; }

// The sum skips the field being written, so the old value has no influence and a repeated call
// gives the same result.
void PeImage::UpdateChecksum() { PutU32(optionalHeader_ + kCheckSum, ComputeChecksum()); }

// Reads little-endian without a range check; callers pass offsets the constructor has covered. The
// top byte is widened to unsigned first, as shifting it as an int could reach the sign bit.
uint32_t PeImage::U32(size_t offset) const {
  return uint32_t(bytes_[offset]) | bytes_[offset + 1] << 8 | bytes_[offset + 2] << 16 | uint32_t(bytes_[offset + 3]) << 24;
}

uint16_t PeImage::U16(size_t offset) const { return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8); }

void PeImage::PutU32(size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PeImage::PutU16(size_t offset, uint16_t value) {
  bytes_[offset] = static_cast<uint8_t>(value);
  bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
}

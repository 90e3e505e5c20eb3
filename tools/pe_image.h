// A 32-bit x86 PE executable held in memory, as the packer reads it and adds sections to it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PeSection {
  std::string name;
  uint32_t virtualSize;
  uint32_t virtualAddress;
  uint32_t rawSize;
  uint32_t rawOffset;
  uint32_t characteristics;
};

// Section characteristics.
constexpr uint32_t kSectionInitialisedData = 0x00000040;
constexpr uint32_t kSectionRead = 0x40000000;
constexpr uint32_t kSectionWrite = 0x80000000;

// Indexes in the optional header's data directory.
constexpr int kExportDirectory = 0;
constexpr int kCertificateDirectory = 4;  // its "address" is a file offset

class PeImage {
 public:
  // Throws PackError when bytes are not a 32-bit x86 PE executable.
  explicit PeImage(std::vector<uint8_t> bytes);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const std::vector<PeSection>& sections() const { return sections_; }
  const PeSection* FindSection(const std::string& name) const;

  uint32_t DirectoryRva(int index) const;
  uint32_t DirectorySize(int index) const;
  void SetDirectory(int index, uint32_t rva, uint32_t size);

  // How many more section headers fit between the section table and the first section.
  int FreeSectionHeaders() const;
  // The address the next added section gets.
  uint32_t NextSectionRva() const;
  // Adds the header of a section of virtualSize bytes whose raw data begins at the first
  // file-aligned offset at or after fileEnd, and is virtualSize rounded up to the file
  // alignment; updates the section count, the image size and the size of initialised data.
  // The raw data itself is the caller's to write.
  PeSection PlaceSection(const std::string& name, uint32_t virtualSize, uint64_t fileEnd, uint32_t characteristics);
  // Appends a section of virtualSize bytes whose initial contents are data (at most
  // virtualSize bytes), its raw data padded with zeros to the file alignment. Returns its
  // address.
  uint32_t AddSection(const std::string& name, uint32_t virtualSize, const std::vector<uint8_t>& data,
                      uint32_t characteristics);

  // Drops an Authenticode signature: the certificate table at the end of the file and its
  // directory entry. False when there is none; throws PackError when the table is not at the
  // end of the file, after every section.
  bool RemoveCertificates();

  // The file bytes of an address inside a section's raw data, and how many of the section's
  // bytes follow it there; null when the address has no file bytes.
  const uint8_t* BytesAt(uint32_t rva, uint32_t* available) const;
  // The address of the named export, or 0 when the image has no such export.
  uint32_t FindExport(const std::string& name) const;

  uint32_t StoredChecksum() const;
  uint32_t ComputeChecksum() const;
  void UpdateChecksum();
  // Where the checksum field lies in the file.
  size_t ChecksumOffset() const;
  uint32_t FileAlignment() const { return fileAlignment_; }

 private:
  uint32_t U32(size_t offset) const;
  uint16_t U16(size_t offset) const;
  void PutU32(size_t offset, uint32_t value);
  void PutU16(size_t offset, uint16_t value);

  std::vector<uint8_t> bytes_;
  std::vector<PeSection> sections_;
  size_t fileHeader_ = 0;      // offset of the COFF file header
  size_t optionalHeader_ = 0;  // offset of the optional header
  size_t sectionTable_ = 0;
  uint32_t directoryCount_ = 0;
  uint32_t fileAlignment_ = 0;
  uint32_t sectionAlignment_ = 0;
};

// The PE image checksum: the file's 16-bit words summed with end-around carry, the checksum
// field itself counted as zero, plus the file's length.
uint32_t PeChecksum(const std::vector<uint8_t>& file, size_t checksumOffset);

// The same sum taken piece by piece: Add the file's bytes in order, each piece but the last
// of an even length, then Finish.
class PeChecksumSum {
 public:
  explicit PeChecksumSum(uint64_t checksumOffset) : checksumOffset_(checksumOffset) {}
  void Add(const uint8_t* bytes, size_t length);
  uint32_t Finish() const;

 private:
  uint64_t checksumOffset_;
  uint64_t position_ = 0;
  uint64_t sum_ = 0;
};

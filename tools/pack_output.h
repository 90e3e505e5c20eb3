// Where the packer writes a setup: a file it can write and read again at any offset (the
// digest and the checksum are taken from what was written), or memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class PackOutput {
 public:
  virtual ~PackOutput() = default;
  // Both throw PackError. Writing beyond the end fills the gap with zeros.
  virtual void WriteAt(uint64_t offset, const uint8_t* data, size_t length) = 0;
  virtual void ReadAt(uint64_t offset, uint8_t* out, size_t length) = 0;
  // Cuts or extends the output to size bytes.
  virtual void Resize(uint64_t size) = 0;
};

class MemoryOutput : public PackOutput {
 public:
  void WriteAt(uint64_t offset, const uint8_t* data, size_t length) override;
  void ReadAt(uint64_t offset, uint8_t* out, size_t length) override;
  void Resize(uint64_t size) override;
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A new file under a temporary name beside path, renamed to path by Commit, so that path is
// either the whole new file or untouched; removed when it is not committed.
class FileOutput : public PackOutput {
 public:
  explicit FileOutput(const std::string& path);
  ~FileOutput() override;
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  void WriteAt(uint64_t offset, const uint8_t* data, size_t length) override;
  void ReadAt(uint64_t offset, uint8_t* out, size_t length) override;
  void Resize(uint64_t size) override;
  void Commit();

 private:
  [[noreturn]] void Fail(const std::string& what);

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
};

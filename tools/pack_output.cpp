/*
 * Implements the packer's output twice: in a vector that grows as needed, and in a temporary file
 * that takes its final name at the end. For the file, fd_ also records ownership: while it is not
 * negative, the destructor closes and deletes the temporary file. Commit gives up the descriptor,
 * so it must be the last call.
 */
#include "tools/pack_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/pack_error.h"

void MemoryOutput::WriteAt(uint64_t offset, const uint8_t* data, size_t length) {
  if (bytes_.size() < offset + length) bytes_.resize(offset + length, 0);
  std::memcpy(bytes_.data() + offset, data, length);
}

void MemoryOutput::ReadAt(uint64_t offset, uint8_t* out, size_t length) {
  if (offset + length > bytes_.size()) throw PackError("read beyond the output");
  std::memcpy(out, bytes_.data() + offset, length);
}

void MemoryOutput::Resize(uint64_t size) { bytes_.resize(size, 0); }

FileOutput::FileOutput(const std::string& path) : path_(path), temporary_(path + ".XXXXXX") {
  // mkstemp puts the name it chose into temporary_ itself, for the later rename or unlink.
  fd_ = mkstemp(temporary_.data());
  if (fd_ < 0) throw PackError("cannot create '" + temporary_ + "': " + std::strerror(errno));
}

FileOutput::~FileOutput() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(temporary_.c_str());
  }
}

void FileOutput::Fail(const std::string& what) {
  // A transfer of 0 bytes sets no errno, so EIO stands in when it is 0.
  throw PackError("cannot " + what + " '" + path_ + "': " + std::strerror(errno ? errno : EIO));
}

void FileOutput::WriteAt(uint64_t offset, const uint8_t* data, size_t length) {
  while (length) {
    ssize_t n = pwrite(fd_, data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("write");
    data += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
}

void FileOutput::ReadAt(uint64_t offset, uint8_t* out, size_t length) {
  while (length) {
    ssize_t n = pread(fd_, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("read back");
    out += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
}

void FileOutput::Resize(uint64_t size) {
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail("write");
}

void FileOutput::Commit() {
  // mkstemp makes the file accessible to its owner only.
  if (fchmod(fd_, 0755) != 0) Fail("write");
  int fd = fd_;
  // From here on the destructor leaves the file alone, so a failure below must delete it.
  fd_ = -1;
  if (close(fd) != 0 || rename(temporary_.c_str(), path_.c_str()) != 0) {
    // unlink may change errno, which Fail reports.
    int error = errno;
    unlink(temporary_.c_str());
    errno = error;
    Fail("write");
  }
}

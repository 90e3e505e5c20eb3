// The x86 branch filter (X86Encode, payload/lzma.h) over a whole file, as the packer applies
// it before LZMA. Run in pieces with state saved between them, so that a segment of a large
// file can be filtered from a saved state without filtering the whole file before it again.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "payload/lzma.h"

// The filtered bytes of a file read through read (offset, out, length), from any offset on.
// The filter's state is saved every kX86CheckpointSpacing bytes on one pass over the file at
// construction; Read then starts from the nearest saved state before the offset asked for.
class X86FilteredFile {
 public:
  using Reader = std::function<void(uint64_t offset, uint8_t* out, size_t length)>;
  X86FilteredFile(Reader read, uint64_t size);

  // A sequential reader of the filtered bytes from offset on.
  class Cursor {
   public:
    Cursor(const X86FilteredFile& file, uint64_t offset);
    // The next length filtered bytes into out; they must lie within the file.
    void Read(uint8_t* out, size_t length);

   private:
    void Refill();
    const X86FilteredFile& file_;
    X86Converter state_;
    uint64_t rawAt_;                // the file offset of the first raw byte not yet in buffer_
    std::vector<uint8_t> buffer_;   // converted bytes from bufferAt_, then the held ones
    uint64_t bufferAt_;             // the file offset of buffer_[0]
    size_t final_ = 0, used_ = 0;   // buffer_'s converted bytes, and those already handed out
    uint64_t wanted_;               // the offset of the next byte to hand out
  };

 private:
  Reader read_;
  uint64_t size_;
  std::vector<X86Converter> checkpoints_;  // the state at each multiple of the spacing (its position)
};

constexpr uint64_t kX86CheckpointSpacing = 1 << 20;

#include "tools/x86_filter.h"

#include <algorithm>
#include <cstring>

#include "tools/pack_error.h"

// The same choices as X86Decode, made on the bytes before conversion: a candidate's opcode and
// the high byte of its operand look the same before and after, which is what lets the decoder
// find the encoder's conversions again.
namespace {

inline bool NearByte(uint32_t byte) { return byte == 0 || byte == 0xFF; }

const bool kAllowed[8] = {true, true, true, false, true, false, false, false};
const uint8_t kTouchedByte[8] = {0, 1, 2, 2, 3, 3, 3, 3};

inline uint32_t Age(uint32_t mask, uint32_t steps) {
  if (steps > 4) return 0;
  for (; steps > 0; --steps) mask = (mask & 0x77) << 1;
  return mask;
}

constexpr size_t kChunk = 1 << 20;

}  // namespace

int32_t X86Encode(X86Converter& state, uint8_t* data, int32_t length) {
  if (length < 5) return 0;
  uint32_t mask = state.previousMask;
  uint32_t last = 0;
  int32_t i = 0;
  const int32_t limit = length - 5;
  while (i <= limit) {
    uint32_t opcode = data[i];
    if ((opcode & 0xFE) != 0xE8) {
      ++i;
      continue;
    }
    mask = Age(mask, static_cast<uint32_t>(i) - last);
    last = static_cast<uint32_t>(i);
    uint8_t* operand = data + i + 1;
    if (NearByte(operand[3]) && kAllowed[(mask >> 1) & 7] && (mask >> 1) < 0x10) {
      uint32_t value = operand[0] | static_cast<uint32_t>(operand[1]) << 8 | static_cast<uint32_t>(operand[2]) << 16 |
                       static_cast<uint32_t>(operand[3]) << 24;
      uint32_t next = state.position + static_cast<uint32_t>(i) + 5;
      uint32_t target;
      for (;;) {
        target = value + next;
        if (mask == 0) break;
        uint32_t shift = 24 - 8 * kTouchedByte[mask >> 1];
        if (!NearByte((target >> shift) & 0xFF)) break;
        value = target ^ ((1u << (shift + 8)) - 1);
      }
      operand[0] = static_cast<uint8_t>(target);
      operand[1] = static_cast<uint8_t>(target >> 8);
      operand[2] = static_cast<uint8_t>(target >> 16);
      operand[3] = static_cast<uint8_t>(0u - ((target >> 24) & 1));
      i += 5;
      mask = 0;
    } else {
      ++i;
      mask |= 1;
      if (NearByte(operand[3])) mask |= 0x10;
    }
  }
  state.previousMask = Age(mask, static_cast<uint32_t>(i) - last);
  state.position += static_cast<uint32_t>(i);
  return i;
}

X86FilteredFile::X86FilteredFile(Reader read, uint64_t size) : read_(std::move(read)), size_(size) {
  // One pass, the way a cursor goes, keeping the state wherever a spacing's worth has passed.
  X86Converter state = {};
  checkpoints_.push_back(state);
  std::vector<uint8_t> buffer(kChunk + 8);
  size_t held = 0;
  for (uint64_t at = 0; at < size_;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, size_ - at));
    read_(at, buffer.data() + held, n);
    at += n;
    int32_t final = X86Encode(state, buffer.data(), static_cast<int32_t>(held + n));
    held = held + n - static_cast<size_t>(final);
    std::memmove(buffer.data(), buffer.data() + final, held);
    if (state.position >= checkpoints_.back().position + kX86CheckpointSpacing) checkpoints_.push_back(state);
  }
}

X86FilteredFile::Cursor::Cursor(const X86FilteredFile& file, uint64_t offset) : file_(file), wanted_(offset) {
  auto after = std::upper_bound(file.checkpoints_.begin(), file.checkpoints_.end(), offset,
                                [](uint64_t at, const X86Converter& state) { return at < state.position; });
  state_ = *(after - 1);
  rawAt_ = bufferAt_ = state_.position;
}

void X86FilteredFile::Cursor::Refill() {
  size_t held = buffer_.size() - final_;
  if (held) std::memmove(buffer_.data(), buffer_.data() + final_, held);
  bufferAt_ += final_;
  size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, file_.size_ - rawAt_));
  if (n == 0 && held == 0) throw PackError("the x86 filter was asked for bytes beyond the file");
  buffer_.resize(held + n);
  file_.read_(rawAt_, buffer_.data() + held, n);
  rawAt_ += n;
  final_ = static_cast<size_t>(X86Encode(state_, buffer_.data(), static_cast<int32_t>(buffer_.size())));
  if (rawAt_ == file_.size_) final_ = buffer_.size();  // the file's last bytes stay as they are
  used_ = 0;
}

void X86FilteredFile::Cursor::Read(uint8_t* out, size_t length) {
  while (length) {
    if (used_ == final_) {
      Refill();
      continue;
    }
    uint64_t at = bufferAt_ + used_;
    if (at < wanted_) {  // still before the offset asked for
      used_ += static_cast<size_t>(std::min<uint64_t>(final_ - used_, wanted_ - at));
      continue;
    }
    size_t n = std::min(length, final_ - used_);
    std::memcpy(out, buffer_.data() + used_, n);
    used_ += n;
    out += n;
    length -= n;
    wanted_ += n;
  }
}

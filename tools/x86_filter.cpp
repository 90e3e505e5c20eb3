#include "tools/x86_filter.h"

#include <algorithm>
#include <cstring>

#include "tools/pack_error.h"

namespace {
constexpr size_t kChunk = 1 << 20;
}  // namespace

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

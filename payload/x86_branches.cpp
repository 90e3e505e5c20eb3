#include "payload/lzma.h"

// The packer's filter (X86Encode) turns the relative target of each E8 (call) or E9 (jmp)
// whose 32-bit operand looks like a near address (its high byte 00 or FF) into an absolute
// one, which compresses better since calls to one function then repeat. Undoing it must make
// the same choices on the filtered bytes: the operand's high byte and the candidates seen in
// the four bytes before, which the mask records (bit 0: a candidate left as it was one byte
// back, bit 4: ... whose byte 4 was 00 or FF), moved up a bit per byte.

namespace {

inline bool NearByte(uint32_t byte) { return byte == 0 || byte == 0xFF; }

// Which recent-candidate patterns (the mask's bits 1-3) still allow a conversion, and which
// byte of the operand (counted from its top) the nearest of them would have touched.
const bool kAllowed[8] = {true, true, true, false, true, false, false, false};
const uint8_t kTouchedByte[8] = {0, 1, 2, 2, 3, 3, 3, 3};

// The mask steps bytes forward: bits 3 and 7 fall off as they leave their halves.
inline uint32_t Age(uint32_t mask, uint32_t steps) {
  if (steps > 4) return 0;
  for (; steps > 0; --steps) mask = (mask & 0x77) << 1;
  return mask;
}

// One pass of the filter: forward turns relative targets into absolute ones (the packer),
// backward turns them back (the setup). Both make their choices on bytes that look the same
// before and after the conversion: the opcode and the operand's high byte.
template <bool kForward>
inline int32_t Convert(X86Converter& state, uint8_t* data, int32_t length) {
  if (length < 5) return 0;
  uint32_t mask = state.previousMask;
  uint32_t last = 0;  // offset in data of the last candidate, where mask stands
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
      uint32_t next = state.position + static_cast<uint32_t>(i) + 5;  // where the instruction ends
      uint32_t target;
      for (;;) {
        target = kForward ? value + next : value - next;
        if (mask == 0) break;
        uint32_t shift = 24 - 8 * kTouchedByte[mask >> 1];
        if (!NearByte((target >> shift) & 0xFF)) break;
        value = target ^ ((1u << (shift + 8)) - 1);
      }
      // The high byte goes back to 00 or FF after the sign of bit 24.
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

}  // namespace

int32_t X86Decode(X86Converter& state, uint8_t* data, int32_t length) { return Convert<false>(state, data, length); }

int32_t X86Encode(X86Converter& state, uint8_t* data, int32_t length) { return Convert<true>(state, data, length); }

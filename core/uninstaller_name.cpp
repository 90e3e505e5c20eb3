/*
 * Encodes bytes as file-name characters and back, two characters to a byte, one for each half.
 * Each half is masked with a running state that then takes in the byte, so both directions must
 * step through the same states from the same start. The alphabet must be built before either is
 * used.
 */
#include "core/uninstaller_name.h"

#include "support/text.h"

namespace {
char nameAlphabet[37];
constexpr uint32_t kInitialState = 0x5158A3E7;  // fixed in every build: the uninstaller decodes with it

uint32_t NextState(uint32_t s, uint32_t hi, uint32_t lo) {
  // Rotates right by 3, then adds the byte to the low 16 bits only; a carry out of them is
  // dropped.
  s = s >> 3 | s << 29;
  return (s & 0xFFFF0000u) | ((s + hi * 256 + lo) & 0xFFFFu);
}

int AlphabetIndex(char c) {
  // Five-bit results reach only the first 32 characters, a to z and 0 to 5. Capitals are not
  // found.
  for (int i = 0; i < 32; ++i)
    if (nameAlphabet[i] == c) return i;
  return -1;
}
}  // namespace

void BuildNameAlphabet() {
  StrCopy(nameAlphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  StrLower(nameAlphabet);
}

void MakeUninstallerName(const char* source, char* destination, int32_t count) {
  uint32_t s = kInitialState;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t b = static_cast<uint8_t>(source[i]);
    // For a first byte 0x41, 4 ^ 0xA3 and 1 ^ 0xE7 leave 7 and 6 in five bits: "hg".
    uint32_t hi = b >> 4, lo = b & 15;
    *destination++ = nameAlphabet[(hi ^ (s >> 8 & 0xFF)) & 31];
    *destination++ = nameAlphabet[(lo ^ (s & 0xFF)) & 31];
    s = NextState(s, hi, lo);
  }
  *destination = 0;
}

// Writes no terminating zero, and leaves bytes already decoded in destination when it fails.
bool DecodeUninstallerName(const char* name, int32_t length, char* destination) {
  if (length % 2) return false;
  uint32_t s = kInitialState;
  for (int32_t i = 0; i < length; i += 2) {
    int first = AlphabetIndex(name[i]), second = AlphabetIndex(name[i + 1]);
    if (first < 0 || second < 0) return false;
    uint32_t hiMask = s >> 8 & 31, loMask = s & 31;
    uint32_t hi = (static_cast<uint32_t>(first) ^ hiMask), lo = (static_cast<uint32_t>(second) ^ loMask);
    if (hi > 15 || lo > 15) return false;  // bit 4 must be the state's own, as encoding left it
    *destination++ = static_cast<char>(hi << 4 | lo);
    s = NextState(s, hi, lo);
  }
  return true;
}

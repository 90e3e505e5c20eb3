#include "payload/md5.h"

#include "support/text.h"

namespace {
uint32_t Rotate(uint32_t x, int n) { return x << n | x >> (32 - n); }

uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

uint32_t ReadLittleEndian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void WriteLittleEndian(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The additive constants of the 64 steps, and each round's rotations, which repeat every four steps.
const uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
const uint8_t kRotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// One round: 16 steps of a = b + ((a + f(b, c, d) + x[k] + t) <<< s), after each of which the
// roles of a, b, c and d rotate; step i takes the word k = (factor * i + offset) mod 16.
template <uint32_t (*Mix)(uint32_t, uint32_t, uint32_t)>
void Round(uint32_t v[4], const uint32_t x[16], int first, int factor, int offset, const uint8_t rotations[4]) {
  uint32_t a = v[0], b = v[1], c = v[2], d = v[3];
  for (int i = first; i < first + 16; ++i) {
    uint32_t sum = a + Mix(b, c, d) + x[(factor * i + offset) & 15] + kSines[i];
    a = d;
    d = c;
    c = b;
    b += Rotate(sum, rotations[i & 3]);
  }
  v[0] = a;
  v[1] = b;
  v[2] = c;
  v[3] = d;
}

// Hashes one 64-byte block into state; the block may lie anywhere, aligned or not. The rounds
// are loops rather than 64 written-out steps: a fifth of the code, at about 60 % of the speed
// (some 350 MB/s in the engine's build under Wine here).
void Transform(uint32_t state[4], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = ReadLittleEndian(block + 4 * i);
  uint32_t v[4] = {state[0], state[1], state[2], state[3]};
  Round<F>(v, x, 0, 1, 0, kRotations[0]);
  Round<G>(v, x, 16, 5, 1, kRotations[1]);
  Round<H>(v, x, 32, 3, 5, kRotations[2]);
  Round<I>(v, x, 48, 7, 0, kRotations[3]);
  for (int i = 0; i < 4; ++i) state[i] += v[i];
}
}  // namespace

void Md5Init(Md5Context& context) {
  context.bitCount[0] = 0;
  context.bitCount[1] = 0;
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
}

void Md5Update(Md5Context& context, const void* data, int32_t length) {
  if (length <= 0) return;
  auto* input = static_cast<const uint8_t*>(data);
  uint32_t count = static_cast<uint32_t>(length);
  uint32_t index = (context.bitCount[0] >> 3) & 63;

  uint32_t bits = count << 3;
  context.bitCount[0] += bits;
  if (context.bitCount[0] < bits) ++context.bitCount[1];
  context.bitCount[1] += count >> 29;

  uint32_t done = 0;
  uint32_t room = 64 - index;
  if (count >= room) {
    MemCopy(context.block + index, input, static_cast<int32_t>(room));
    Transform(context.state, context.block);
    // Further full blocks are hashed where they lie, without a copy.
    for (done = room; count - done >= 64; done += 64) Transform(context.state, input + done);
    index = 0;
  }
  MemCopy(context.block + index, input + done, static_cast<int32_t>(count - done));
}

void Md5Final(uint8_t digest[16], Md5Context& context) {
  // Every message ends with one 0x80 byte, zeros up to 8 bytes short of a whole block, and
  // the message's length in bits.
  uint8_t ending[64 + 8] = {0x80};
  uint32_t index = (context.bitCount[0] >> 3) & 63;
  uint32_t padding = index < 56 ? 56 - index : 120 - index;
  WriteLittleEndian(ending + padding, context.bitCount[0]);
  WriteLittleEndian(ending + padding + 4, context.bitCount[1]);
  Md5Update(context, ending, static_cast<int32_t>(padding + 8));
  for (int i = 0; i < 4; ++i) WriteLittleEndian(digest + 4 * i, context.state[i]);
  MemFill(&context, 0, sizeof context);
}

void Md5Digest(const void* data, uint8_t digest[16], int32_t length) {
  Md5Context context;
  Md5Init(context);
  Md5Update(context, data, length);
  Md5Final(digest, context);
}

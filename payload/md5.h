// MD5 (RFC 1321) as a small streaming hasher. Portable.
#pragma once
#include <stdint.h>

struct Md5Context {
  uint32_t bitCount[2];  // message bits hashed so far, modulo 2^64, low word first
  uint32_t state[4];     // the chaining values A, B, C, D
  uint8_t block[64];     // input bytes that do not yet fill a block
};

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const void* data, int32_t length);
void Md5Final(uint8_t digest[16], Md5Context& context);  // also zeroes the whole context
void Md5Digest(const void* data, uint8_t digest[16], int32_t length);

#include "payload/md5.h"
// Placeholder.
void Md5Digest(const void*, uint8_t digest[16], int32_t) { for (int i = 0; i < 16; ++i) digest[i] = 0; }

// md5_ratio LABEL: the setup's MD5 beside a reference on the same 16 MiB, in one process:
// natively OpenSSL's, and built for i686 under Wine the system's own (advapi32's MD5Update,
// looked up at run time). Rounds alternate between the two; the best round of each counts.
// It prints the speeds, then
//   md5 LABEL: R x REFERENCE (ours N MB/s)
// where R is the reference's time over ours (above 1: ours is faster).
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "payload/md5.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <openssl/evp.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

#if defined(_WIN32)
// advapi32's context, as the platform's documentation gives it.
struct SystemContext {
  ULONG count[2];
  ULONG state[4];
  unsigned char block[64];
  unsigned char digest[16];
};
using SystemStep = void(WINAPI*)(SystemContext*);
using SystemUpdate = void(WINAPI*)(SystemContext*, const unsigned char*, unsigned int);
SystemStep systemInit, systemFinal;
SystemUpdate systemUpdate;
const char kReference[] = "advapi32";

bool FindReference() {
  HMODULE advapi32 = LoadLibraryA("advapi32.dll");
  if (!advapi32) return false;
  systemInit = reinterpret_cast<SystemStep>(GetProcAddress(advapi32, "MD5Init"));
  systemUpdate = reinterpret_cast<SystemUpdate>(GetProcAddress(advapi32, "MD5Update"));
  systemFinal = reinterpret_cast<SystemStep>(GetProcAddress(advapi32, "MD5Final"));
  return systemInit && systemUpdate && systemFinal;
}

void Reference(const std::vector<uint8_t>& data, uint8_t digest[16]) {
  SystemContext context;
  systemInit(&context);
  systemUpdate(&context, data.data(), static_cast<unsigned int>(data.size()));
  systemFinal(&context);
  memcpy(digest, context.digest, 16);
}
#else
const char kReference[] = "OpenSSL";

bool FindReference() { return true; }

void Reference(const std::vector<uint8_t>& data, uint8_t digest[16]) {
  unsigned int length = 16;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
}
#endif

void Ours(const std::vector<uint8_t>& data, uint8_t digest[16]) {
  Md5Digest(data.data(), digest, static_cast<int32_t>(data.size()));
}

template <typename Hash>
double Time(Hash hash, const std::vector<uint8_t>& data, uint8_t digest[16]) {
  Clock::time_point start = Clock::now();
  hash(data, digest);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: md5_ratio LABEL\n");
    return 2;
  }
  if (!FindReference()) {
    fprintf(stderr, "md5_ratio: no reference MD5\n");
    return 1;
  }
  std::vector<uint8_t> data(16 << 20);
  uint32_t seed = 12345;
  for (uint8_t& byte : data) byte = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);

  uint8_t ours[16], reference[16];
  Ours(data, ours);
  Reference(data, reference);
  if (memcmp(ours, reference, 16) != 0) {
    fprintf(stderr, "md5_ratio: the digests differ\n");
    return 1;
  }
  double oursBest = 1e9, referenceBest = 1e9;
  for (int round = 0; round < 15; ++round) {
    double t = Time(Ours, data, ours);
    if (t < oursBest) oursBest = t;
    t = Time(Reference, data, reference);
    if (t < referenceBest) referenceBest = t;
  }
  double megabytes = data.size() / 1e6;
  printf("%-10s %10s %10s\n", "digest", "ours MB/s", "ref MB/s");
  printf("%-10s %10.1f %10.1f\n", argv[1], megabytes / oursBest, megabytes / referenceBest);
  printf("md5 %s: %.2f x %s (ours %.0f MB/s)\n", argv[1], referenceBest / oursBest, kReference,
         megabytes / oursBest);
  return 0;
}

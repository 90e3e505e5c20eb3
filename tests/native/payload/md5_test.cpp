// MD5 against the RFC 1321 test suite, split updates, and coreutils md5sum.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "payload/md5.h"

namespace {
std::string Hex(const uint8_t digest[16]) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) text += {digits[digest[i] >> 4], digits[digest[i] & 15]};
  return text;
}

std::string DigestOf(const void* data, size_t length) {
  uint8_t digest[16];
  Md5Digest(data, digest, static_cast<int32_t>(length));
  return Hex(digest);
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(Md5, MatchesTheRfc1321TestSuite) {
  const struct {
    const char* message;
    const char* digest;
  } suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : suite) EXPECT_EQ(DigestOf(c.message, std::string(c.message).size()), c.digest) << c.message;
}

// Every way of cutting a message into updates gives the one-shot digest, whatever the cuts'
// lengths and wherever the pieces start in memory.
TEST(Md5, SplitUpdatesGiveTheOneShotDigest) {
  const std::vector<uint8_t> message = RandomBytes(3000, 1);
  const std::string whole = DigestOf(message.data(), message.size());
  std::mt19937 random(2);
  std::vector<std::vector<size_t>> cuttings = {{1}, {63}, {64}, {65}, {55, 1, 8}, {56}, {127, 129}, {0, 3000}};
  for (int i = 0; i < 20; ++i) {
    std::vector<size_t> lengths;
    for (int j = 0; j < 8; ++j) lengths.push_back(random() % 200);
    cuttings.push_back(lengths);
  }
  for (const std::vector<size_t>& lengths : cuttings) {
    Md5Context context;
    Md5Init(context);
    size_t done = 0;
    for (size_t k = 0; done < message.size(); ++k) {
      size_t n = std::min(lengths[k % lengths.size()], message.size() - done);
      Md5Update(context, message.data() + done, static_cast<int32_t>(n));
      done += n;
      if (k > 100000) FAIL() << "a cutting of only empty pieces";
    }
    uint8_t digest[16];
    Md5Final(digest, context);
    EXPECT_EQ(Hex(digest), whole) << "pieces starting with " << lengths[0];
  }
}

TEST(Md5, FinalLeavesOnlyZeroBytesInTheContext) {
  for (size_t length : {0, 3, 56, 64, 100}) {
    std::vector<uint8_t> message = RandomBytes(length, 3);
    Md5Context context;
    Md5Init(context);
    Md5Update(context, message.data(), static_cast<int32_t>(length));
    uint8_t digest[16];
    Md5Final(digest, context);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&context);
    EXPECT_EQ(std::count(bytes, bytes + sizeof context, 0), static_cast<long>(sizeof context)) << length;
  }
}

// coreutils md5sum as an independent implementation: the lengths around the padding's
// boundaries, and one larger buffer.
TEST(Md5, AgreesWithMd5sum) {
  char directory[] = "/tmp/md5_test.XXXXXX";
  ASSERT_TRUE(mkdtemp(directory));
  const std::vector<size_t> lengths = {1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 128, 1000, (1u << 20) + 7};
  std::string command = std::string("cd ") + directory + " && md5sum";
  std::vector<std::string> expected;
  for (size_t i = 0; i < lengths.size(); ++i) {
    std::vector<uint8_t> message = RandomBytes(lengths[i], 10 + i);
    std::string name = "m" + std::to_string(i);
    std::ofstream(std::string(directory) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(message.data()), message.size());
    command += " " + name;
    expected.push_back(DigestOf(message.data(), message.size()));
  }
  FILE* output = popen(command.c_str(), "r");
  ASSERT_TRUE(output);
  char line[256];
  for (size_t i = 0; i < lengths.size(); ++i) {
    ASSERT_TRUE(fgets(line, sizeof line, output)) << "md5sum stopped early";
    EXPECT_EQ(std::string(line, 32), expected[i]) << lengths[i] << " bytes";
  }
  EXPECT_EQ(pclose(output), 0);
  std::system((std::string("rm -rf ") + directory).c_str());
}
}  // namespace

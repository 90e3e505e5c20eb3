// Walking a payload's directory and checking its digest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "payload/md5.h"
#include "payload/payload_layout.h"
#include "support/text.h"

namespace {
struct Entry {
  std::string name;
  uint8_t isLast;
  std::string data;  // stored as is
};

void PutU32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A payload laid out byte by byte, with a correct digest.
std::vector<uint8_t> MakePayload(const std::vector<Entry>& entries) {
  std::vector<uint8_t> payload(20 + 26 * entries.size());
  uint32_t offset = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* entry = &payload[20 + 26 * i];
    std::memcpy(entry, entries[i].name.data(), entries[i].name.size());
    entry[13] = entries[i].isLast;
    PutU32(entry + 14, static_cast<uint32_t>(entries[i].data.size()));
    PutU32(entry + 18, static_cast<uint32_t>(entries[i].data.size()));
    PutU32(entry + 22, offset);
    offset += static_cast<uint32_t>(entries[i].data.size());
  }
  for (const Entry& entry : entries) payload.insert(payload.end(), entry.data.begin(), entry.data.end());
  PutU32(payload.data(), static_cast<uint32_t>(payload.size() - 20));
  Md5Digest(payload.data() + 20, payload.data() + 4, static_cast<int32_t>(payload.size() - 20));
  return payload;
}

class PayloadLayout : public ::testing::Test {
 protected:
  void SetUp() override { InitCaseTable(); }
};

TEST_F(PayloadLayout, OneEntryHasItsDataAtOffset46) {
  std::vector<uint8_t> payload = MakePayload({{"a.exe", 1, "hello"}});
  ASSERT_TRUE(PayloadDigestMatches(payload.data(), payload.size()));
  PayloadView view;
  ASSERT_TRUE(WalkPayload(payload.data(), view));
  EXPECT_EQ(view.entryCount, 1);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(view.directory), payload.data() + 20);
  EXPECT_EQ(view.data, payload.data() + 46);
  EXPECT_EQ(view.end, payload.data() + payload.size());
  ASSERT_EQ(EntryData(view, view.directory[0]), payload.data() + 46);
  EXPECT_EQ(std::memcmp(EntryData(view, view.directory[0]), "hello", 5), 0);
}

TEST_F(PayloadLayout, AnyNonZeroIsLastEndsTheDirectory) {
  for (uint8_t mark : {1, 2, 0x80, 0xFF}) {
    // A further record after the marked one must not be counted.
    std::vector<uint8_t> payload = MakePayload({{"a", 0, "1"}, {"b", mark, "22"}, {"c", 1, "333"}});
    PayloadView view;
    ASSERT_TRUE(WalkPayload(payload.data(), view)) << int(mark);
    EXPECT_EQ(view.entryCount, 2) << int(mark);
    EXPECT_EQ(view.data, payload.data() + 20 + 2 * 26);
  }
}

TEST_F(PayloadLayout, AThirteenCharacterNameIsEndedByTheIsLastByte) {
  std::vector<uint8_t> payload = MakePayload({{"thirteen-char", 0, "x"}, {"last", 1, "y"}});
  PayloadView view;
  ASSERT_TRUE(WalkPayload(payload.data(), view));
  EXPECT_EQ(StrCompareText(view.directory[0].name, "THIRTEEN-CHAR"), 0);
  EXPECT_EQ(StrLen(view.directory[0].name), 13);
  EXPECT_EQ(StrCompareText(view.directory[1].name, "last"), 0);
}

TEST_F(PayloadLayout, ADirectoryWithoutALastEntryIsRefused) {
  std::vector<uint8_t> payload = MakePayload({{"a", 0, "1"}, {"b", 0, "2"}});
  PayloadView view;
  EXPECT_FALSE(WalkPayload(payload.data(), view));
  // Nor is a totalSize too small to hold the marked record.
  payload = MakePayload({{"a", 1, ""}});
  PutU32(payload.data(), 25);
  EXPECT_FALSE(WalkPayload(payload.data(), view));
}

TEST_F(PayloadLayout, TheDigestCoversTheDirectoryAndTheDataArea) {
  const std::vector<uint8_t> good = MakePayload({{"a.exe", 0, "first"}, {"b.exe", 1, "second"}});
  ASSERT_TRUE(PayloadDigestMatches(good.data(), good.size()));
  for (size_t i = 20; i < good.size(); ++i) {
    std::vector<uint8_t> bad = good;
    bad[i] ^= 0x01;
    EXPECT_FALSE(PayloadDigestMatches(bad.data(), bad.size())) << "byte " << i;
  }
  std::vector<uint8_t> shorter = good;
  PutU32(shorter.data(), static_cast<uint32_t>(good.size() - 21));
  EXPECT_FALSE(PayloadDigestMatches(shorter.data(), shorter.size()));
  // A totalSize reaching past the readable bytes is refused before anything is hashed.
  EXPECT_FALSE(PayloadDigestMatches(good.data(), good.size() - 1));
  EXPECT_FALSE(PayloadDigestMatches(good.data(), 19));
  std::vector<uint8_t> huge = good;
  PutU32(huge.data(), 0xFFFFFFF0);
  EXPECT_FALSE(PayloadDigestMatches(huge.data(), huge.size()));
}

TEST_F(PayloadLayout, EntryDataStaysInsideTheDataArea) {
  std::vector<uint8_t> payload = MakePayload({{"a", 0, "abc"}, {"b", 1, "de"}});
  PayloadView view;
  ASSERT_TRUE(WalkPayload(payload.data(), view));
  EXPECT_EQ(EntryData(view, view.directory[1]), view.data + 3);
  PayloadEntry entry = view.directory[1];
  entry.dataOffset = 4;  // a stored entry of 2 bytes would run one byte past the end
  EXPECT_EQ(EntryData(view, entry), nullptr);
  entry.dataOffset = 6;
  EXPECT_EQ(EntryData(view, entry), nullptr);
  entry.dataOffset = 4;
  entry.packedSize = 1;  // compressed: only its first byte must be inside
  EXPECT_EQ(EntryData(view, entry), view.data + 4);
  entry.dataOffset = 5;
  EXPECT_EQ(EntryData(view, entry), nullptr);
}

// A method table: the first entry, empty-named, with a byte per entry.
TEST_F(PayloadLayout, AMethodTableNamesEachEntrysMethod) {
  std::vector<uint8_t> payload = MakePayload(
      {{"", 0, std::string("\0\1\2\0", 4)}, {"a", 0, "x"}, {"b", 0, "yy"}, {"c", 1, "zzz"}});
  PayloadView view;
  ASSERT_TRUE(WalkPayload(payload.data(), view));
  EXPECT_EQ(view.entryCount, 4);
  ASSERT_EQ(MethodTable(view.directory, view.entryCount, view.data, view.end), view.data);
  const PayloadMethod expected[] = {kMethodDeflate, kMethodLzma, kMethodLzmaX86, kMethodDeflate};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(EntryMethod(view.directory, view.data, i), expected[i]) << i;

  // Without a table every entry is Deflate (or stored), as in every setup before methods.
  payload = MakePayload({{"a", 0, "\1"}, {"b", 1, "\2"}});
  ASSERT_TRUE(WalkPayload(payload.data(), view));
  EXPECT_EQ(MethodTable(view.directory, view.entryCount, view.data, view.end), nullptr);
  EXPECT_EQ(EntryMethod(view.directory, view.data, 0), kMethodDeflate);
  EXPECT_EQ(EntryMethod(view.directory, view.data, 1), kMethodDeflate);
}

TEST_F(PayloadLayout, AnUnknownMethodOrABrokenTableIsRefused) {
  PayloadView view;
  for (uint8_t method : {3, 0x80, 0xFF}) {
    std::vector<uint8_t> payload = MakePayload({{"", 0, std::string("\0", 1) + char(method)}, {"a", 1, "x"}});
    EXPECT_FALSE(WalkPayload(payload.data(), view)) << int(method);
  }
  // The table's own byte is checked too.
  EXPECT_FALSE(WalkPayload(MakePayload({{"", 0, "\7\1"}, {"a", 1, "x"}}).data(), view));
  // A table of the wrong length, one that is not stored, and one outside the data area.
  EXPECT_FALSE(WalkPayload(MakePayload({{"", 0, std::string("\0\1\1", 3)}, {"a", 1, "x"}}).data(), view));
  EXPECT_FALSE(WalkPayload(MakePayload({{"", 0, std::string("\0", 1)}, {"a", 1, "x"}}).data(), view));
  std::vector<uint8_t> payload = MakePayload({{"", 0, std::string("\0\1", 2)}, {"a", 1, "x"}});
  PutU32(&payload[20 + 14], 1);  // packedSize: compressed
  EXPECT_FALSE(WalkPayload(payload.data(), view));
  payload = MakePayload({{"", 0, std::string("\0\1", 2)}, {"a", 1, "x"}});
  PutU32(&payload[20 + 22], 2);  // dataOffset: the table's two bytes would end past the area
  EXPECT_FALSE(WalkPayload(payload.data(), view));
}
}  // namespace

// The memory, string and path helpers, case by case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/text.h"

namespace {
class StringHelpers : public ::testing::Test {
 protected:
  void SetUp() override { InitCaseTable(); }
};

// Null pointers and empty strings are distinct inputs; a null text is written as nullptr.
struct PosCase {
  const char* s;
  const char* sub;
  int expected;  // offset of the match in s, -1 for none
};

TEST_F(StringHelpers, StrPosFindsTheFirstExactOccurrence) {
  const PosCase cases[] = {
      {"hello", "ll", 2}, {"aab", "ab", 1},   {"abab", "ab", 0},   {"hello", "", -1}, {nullptr, "a", -1},
      {"a", nullptr, -1}, {"ab", "abc", -1}, {"Hello", "h", -1}, {"xyz", "z", 2},
  };
  for (const PosCase& c : cases) {
    const char* found = StrPos(c.s, c.sub);
    EXPECT_EQ(found ? found - c.s : -1, c.expected) << (c.s ? c.s : "null") << " / " << (c.sub ? c.sub : "null");
  }
}

struct StartsCase {
  const char* s;
  const char* prefix;
  bool expected;
};

TEST_F(StringHelpers, StrStartsWithComparesExactly) {
  const StartsCase cases[] = {
      {"abc", "ab", true}, {"abc", "", true},     {nullptr, "", true},    {"abc", nullptr, true},
      {nullptr, "a", false}, {"ab", "abc", false}, {"Abc", "abc", false}, {"abc", "abc", true},
  };
  for (const StartsCase& c : cases)
    EXPECT_EQ(StrStartsWith(c.s, c.prefix), c.expected) << (c.s ? c.s : "null") << " / " << (c.prefix ? c.prefix : "null");
}

struct CompareCase {
  const char* a;
  const char* b;
  int expected;
};

TEST_F(StringHelpers, StrCompareTextFoldsAsciiLettersOnly) {
  const CompareCase cases[] = {
      {"abc", "ABC", 0},   {"QX Tarv", "qx tarv", 0}, {"a", "b", -1},    {"B", "a", 1},
      {"ab", "abc", -1},   {"abc", "ab", 1},          {nullptr, "", 0},  {nullptr, "a", -1},
      {"a", nullptr, 1},   {"\xC4", "\xE4", -1},      // capital and small A with diaeresis stay apart
      {"\x80", "z", 1},    // bytes compare unsigned
      {"[", "A", -1},      // A folds to a (0x61), which sorts after [ (0x5B)
      {"file.EXE", "FILE.exe", 0},
  };
  for (const CompareCase& c : cases)
    EXPECT_EQ(StrCompareText(c.a, c.b), c.expected) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
}

TEST_F(StringHelpers, StrScanFindsAByteButNeverTheZero) {
  const char* s = "a\\b\\c";
  EXPECT_EQ(StrScan(s, '\\'), s + 1);
  EXPECT_EQ(StrScan(s, 'x'), nullptr);
  EXPECT_EQ(StrScan(s, 0), nullptr);
  EXPECT_EQ(StrScan(nullptr, 'a'), nullptr);
  const char high[] = "x\xE4";
  EXPECT_EQ(StrScan(high, '\xE4'), high + 1);
}

TEST_F(StringHelpers, LengthEndCopyAndCat) {
  EXPECT_EQ(StrLen(nullptr), 0);
  EXPECT_EQ(StrLen(""), 0);
  EXPECT_EQ(StrLen("abc"), 3);
  EXPECT_EQ(StrEnd(nullptr), nullptr);
  char buffer[16] = "abc";
  EXPECT_EQ(StrEnd(buffer), buffer + 3);
  EXPECT_EQ(StrCopy(buffer, "x"), buffer);
  EXPECT_STREQ(buffer, "x");
  EXPECT_EQ(buffer[2], 'c');  // only the text and its zero were written
  EXPECT_EQ(StrCat(buffer, "yz"), buffer);
  EXPECT_STREQ(buffer, "xyz");
}

struct TransformCase {
  const char* input;
  const char* expected;
};

TEST_F(StringHelpers, StrTrimRemovesOuterBlanksAndTabs) {
  const TransformCase cases[] = {
      {"  a b \t", "a b"}, {" \t ", ""}, {"", ""}, {"a", "a"}, {"\ta\t\tb", "a\t\tb"}, {"x  ", "x"}, {"\n x", "\n x"},
  };
  for (const TransformCase& c : cases) {
    char buffer[32];
    std::strcpy(buffer, c.input);
    StrTrim(buffer);
    EXPECT_STREQ(buffer, c.expected) << '"' << c.input << '"';
  }
  StrTrim(nullptr);
}

TEST_F(StringHelpers, StrLowerChangesAsciiCapitalsOnly) {
  char buffer[] = "ABC xyz [@] \xC4\xD6 Z";
  StrLower(buffer);
  EXPECT_STREQ(buffer, "abc xyz [@] \xC4\xD6 z");
}

TEST_F(StringHelpers, UIntToStrWritesPlainDecimal) {
  const struct {
    uint32_t value;
    const char* expected;
  } cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {1000, "1000"}, {4294967295u, "4294967295"}};
  for (const auto& c : cases) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    UIntToStr(buffer, c.value);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(buffer[std::strlen(c.expected) + 1], 'x');  // nothing beyond the zero
  }
}

TEST_F(StringHelpers, PathParts) {
  const TransformCase stripped[] = {
      {"C:\\Dir\\File.exe", "C:\\Dir\\"}, {"File.exe", ""}, {"C:\\Dir\\", "C:\\Dir\\"}, {"", ""}, {"\\a", "\\"}};
  for (const TransformCase& c : stripped) {
    char buffer[32];
    std::strcpy(buffer, c.input);
    EXPECT_EQ(StripFileName(buffer), buffer);
    EXPECT_STREQ(buffer, c.expected) << c.input;
  }
  EXPECT_EQ(StripFileName(nullptr), nullptr);

  const TransformCase names[] = {
      {"C:\\Dir\\File.exe", "File.exe"}, {"File.exe", "File.exe"}, {"C:\\Dir\\", ""}, {"", ""}, {"C:x", "C:x"}};
  for (const TransformCase& c : names) EXPECT_STREQ(FileNamePart(c.input), c.expected) << c.input;
  const char* path = "C:\\Dir\\File.exe";
  EXPECT_EQ(FileNamePart(path), path + 7);  // an address inside the path, not a copy
  EXPECT_STREQ(FileNamePart(nullptr), "");

  const TransformCase backslashed[] = {{"C:\\Dir", "C:\\Dir\\"}, {"C:\\Dir\\", "C:\\Dir\\"}, {"C:", "C:\\"}};
  for (const TransformCase& c : backslashed) {
    char buffer[32];
    std::strcpy(buffer, c.input);
    AddBackslash(buffer);
    EXPECT_STREQ(buffer, c.expected) << c.input;
  }
}

TEST_F(StringHelpers, NamedByDriveLetterRefusesTwoSeparatorsAtTheStart) {
  const char* network[] = {"\\\\server\\share\\x.log", "//server/share", "\\/server", "\\\\?\\C:\\x.log",
                           "\\\\.\\C:\\x.log", "\\\\.\\NUL", "\\\\.\\pipe\\x"};
  for (const char* path : network) EXPECT_FALSE(NamedByDriveLetter(path)) << path;
  const char* local[] = {"C:\\x.log", "x.log", "\\x.log", "/x.log", "C:x.log", ""};
  for (const char* path : local) EXPECT_TRUE(NamedByDriveLetter(path)) << path;
}

TEST_F(StringHelpers, StrAppendRefusesWhatWouldNotFit) {
  char buffer[8] = "abc";
  EXPECT_TRUE(StrAppend(buffer, sizeof buffer, "defg"));  // 7 characters and the zero: exactly full
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_FALSE(StrAppend(buffer, sizeof buffer, "h"));
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_TRUE(StrAppend(buffer, sizeof buffer, ""));
}

// The pieces are written only when all of them fit; the bytes beyond capacity are never touched.
TEST_F(StringHelpers, StrJoinWritesAllThePiecesOrNone) {
  const struct {
    int32_t capacity;
    const char *a, *b, *c;
    bool fits;
    const char* expected;
  } cases[] = {
      {8, "abc", "defg", nullptr, true, "abcdefg"},  // 7 characters and the zero: exactly full
      {8, "abc", "de", "fgh", false, ""},            // one too many, in the last piece
      {8, "abcdefgh", "", nullptr, false, ""},       // one too many, in the first
      {8, "", "", "", true, ""},
      {1, "", nullptr, nullptr, true, ""},
      {1, "a", nullptr, nullptr, false, ""},
      {8, "ab", nullptr, "never read", true, "ab"},  // the list ends at its first null
  };
  for (const auto& c : cases) {
    char buffer[12];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(StrJoin(buffer, c.capacity, c.a, c.b, c.c, nullptr), c.fits) << c.capacity << " " << c.a;
    EXPECT_STREQ(buffer, c.expected) << c.capacity << " " << c.a;
    for (int32_t i = c.capacity; i < static_cast<int32_t>(sizeof buffer); ++i) EXPECT_EQ(buffer[i], 'x') << i;
  }
}

TEST_F(StringHelpers, MemoryHelpers) {
  uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {};
  MemCopy(b, a, 8);
  EXPECT_TRUE(MemEqual(a, b, 8));
  b[7] = 0;
  EXPECT_FALSE(MemEqual(a, b, 8));
  EXPECT_TRUE(MemEqual(a, b, 7));
  EXPECT_TRUE(MemEqual(a, b, 0));
  MemFill(b, 0xAB, 3);
  EXPECT_EQ(b[2], 0xAB);
  EXPECT_EQ(b[3], 4);
  MemCopy(b, a, 0);
  EXPECT_EQ(b[0], 0xAB);

  EXPECT_EQ(MakeLong(0x5678, 0x1234), 0x12345678u);
  EXPECT_EQ(MakeLong(0xFFFF, 0), 0xFFFFu);
  const struct {
    uint32_t word;
    int n;
    uint32_t expected;
  } rotations[] = {{0x80000001, 1, 0x00000003}, {0x12345678, 0, 0x12345678}, {0x12345678, 8, 0x34567812},
                   {0x00000001, 31, 0x80000000}, {0x12345678, 32, 0x12345678}};
  for (const auto& r : rotations) {
    uint32_t word = r.word;
    RotateLeft32(word, r.n);
    EXPECT_EQ(word, r.expected) << std::hex << r.word << " by " << std::dec << r.n;
  }
}
}  // namespace

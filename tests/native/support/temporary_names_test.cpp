// The temporary files' names: made from a number, in full where there is room, and told from other names by
// their form alone, the earlier decimal form included.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/temporary_names.h"

namespace {
TEST(TemporaryNames, AreMadeOfTheNumbersLowestDigits) {
  const struct {
    uint32_t number;
    int32_t digits;
    const char* name;
  } cases[] = {{0, 8, "~qx00000000.tmp"}, {0x0123abcd, 8, "~qx0123abcd.tmp"}, {0xffffffff, 8, "~qxffffffff.tmp"},
               {0x0123abcd, 1, "~qxd.tmp"},   {0x0123abcd, 3, "~qxbcd.tmp"},    {0x0123abcd, 0, "~qxd.tmp"},
               {0x0123abcd, 12, "~qx0123abcd.tmp"}};
  for (const auto& c : cases) {
    char name[kTemporaryNameSize];
    TemporaryNameFor(c.number, c.digits, name);
    EXPECT_STREQ(name, c.name);
    EXPECT_TRUE(IsTemporaryName(name)) << name;
  }
  std::set<std::string> names;  // one name per number
  for (uint32_t n = 0; n < 4096; n += 7) {
    char name[kTemporaryNameSize];
    TemporaryNameFor(n * 0x10001u, 8, name);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), (4096u + 6) / 7);
}

TEST(TemporaryNames, AreToldByTheirFormOnly) {
  const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {"~qx1.tmp", true},        {"~qx100.tmp", true},       {"~QX0123ABCD.TMP", true},
      {"~qx00000000.tmp", true}, {"~qx.tmp", false},         {"~qx123456789.tmp", false},
      {"~qxg.tmp", false},       {"~qx1.tmp.exe", false},    {"~qx1.tm", false},
      {"qx1.tmp", false},        {"~qx1 .tmp", false},       {"QXTarv.exe", false},
      {"", false},               {"~qx1.tmpx", false},       {"~qx-1.tmp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTemporaryName(c.name), c.temporary) << c.name;
}
}  // namespace

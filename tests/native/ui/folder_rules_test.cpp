// Where the folder browser starts for a row's path, and what a picked folder becomes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/text.h"
#include "ui/folder_rules.h"

namespace {
const char kName[] = "QX Tarv";

class FolderRules : public testing::Test {
 protected:
  void SetUp() override { InitCaseTable(); }
};

std::string StartingFolder(const char* path, const char* suffix = kName) {
  char buffer[260];
  std::strcpy(buffer, path);
  TrimToStartingFolder(buffer, suffix);
  return buffer;
}

TEST_F(FolderRules, StartingFolder) {
  const struct {
    const char* path;
    const char* start;
  } cases[] = {
      {"D:\\QX Tarv", "D:\\"},
      {"C:\\Apps\\QX Tarv", "C:\\Apps"},
      {"C:\\Apps\\qx TARV", "C:\\Apps"},  // letter case does not matter
      {"\\\\server\\QX Tarv", "\\\\server"},
      {"C:\\Apps\\Other", "C:\\Apps\\Other"},  // does not end with the name: whole text
      {"C:\\MyQX Tarv", "C:\\MyQX Tarv"},      // the name is only part of the last folder's name
      {"C:QX Tarv", "C:QX Tarv"},              // k = 2: whole text
      {"QX Tarv", "QX Tarv"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StartingFolder(c.path), c.start) << c.path;
  EXPECT_EQ(StartingFolder("D:\\QX Tarv", nullptr), "D:\\QX Tarv");
}

struct Picked {
  bool fits;
  std::string path;
};

Picked AfterPicking(const std::string& folder, const char* suffix = kName, int capacity = 260) {
  char buffer[600];
  std::strcpy(buffer, folder.c_str());
  bool fits = AppendSuffix(buffer, capacity, suffix);
  return {fits, buffer};
}

TEST_F(FolderRules, PickedFolderGetsTheProductName) {
  const struct {
    const char* folder;
    const char* result;
  } cases[] = {
      {"E:\\", "E:\\QX Tarv"},                   // a drive root
      {"E:\\Tools", "E:\\Tools\\QX Tarv"},       // any other folder
      {"E:\\Tools\\QX Tarv", "E:\\Tools\\QX Tarv"},  // already named after the product
      {"E:\\Tools\\qx tarv", "E:\\Tools\\qx tarv"},
      {"QX Tarv", "QX Tarv\\QX Tarv"},  // n characters or fewer never match
      {"Tarv", "Tarv\\QX Tarv"},
  };
  for (const auto& c : cases) {
    Picked picked = AfterPicking(c.folder);
    EXPECT_TRUE(picked.fits) << c.folder;
    EXPECT_EQ(picked.path, c.result) << c.folder;
  }
  EXPECT_EQ(AfterPicking("E:\\Tools", nullptr).path, "E:\\Tools");
  EXPECT_FALSE(EndsWithSuffix("QX Tarv", kName));
  EXPECT_TRUE(EndsWithSuffix("XQX Tarv", kName));
}

TEST_F(FolderRules, PickedFolderThatWouldNotFitIsLeftAlone) {
  // 260 bytes hold 259 characters: folder + "\" + 7 characters of name.
  std::string fits = "C:\\" + std::string(248, 'a');  // 251 + 1 + 7 = 259
  EXPECT_TRUE(AfterPicking(fits).fits);
  EXPECT_EQ(AfterPicking(fits).path.size(), 259u);

  std::string tooLong = fits + "b";  // 260 characters with its new parts
  Picked picked = AfterPicking(tooLong);
  EXPECT_FALSE(picked.fits);
  EXPECT_EQ(picked.path, tooLong);

  // A root already ends with its backslash: only the name is added.
  EXPECT_TRUE(AfterPicking("E:\\", kName, 11).fits);
  EXPECT_FALSE(AfterPicking("E:\\", kName, 10).fits);
  // Already named after the product: nothing to add, whatever the room.
  EXPECT_TRUE(AfterPicking("E:\\QX Tarv", kName, 11).fits);
}
}  // namespace

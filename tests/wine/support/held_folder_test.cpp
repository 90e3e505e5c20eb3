// The held program folder on real folders: while held it cannot be renamed away, its path is
// checked to still name it, and two spellings of one folder are told to be the same.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/held_folder.h"
#include "support/text.h"

namespace {
class HeldFolder : public testing::Test {
 protected:
  void SetUp() override {
    InitCaseTable();
    ASSERT_TRUE(CreateDirectoryA("C:\\qx-held", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\qx-other", nullptr));
  }
  void TearDown() override {
    ReleaseHeldFolder();
    RemoveDirectoryA("C:\\qx-held");
    RemoveDirectoryA("C:\\qx-moved");
    RemoveDirectoryA("C:\\qx-other");
  }
};

TEST_F(HeldFolder, CannotBeRenamedAwayWhileHeld) {
  ASSERT_TRUE(HoldFolder("C:\\qx-held\\"));
  EXPECT_FALSE(MoveFileA("C:\\qx-held", "C:\\qx-moved"));
  EXPECT_TRUE(HeldFolderIsAt("C:\\qx-held\\"));
  EXPECT_TRUE(HeldFolderIsAt("c:\\QX-HELD\\"));
  ReleaseHeldFolder();
  EXPECT_TRUE(MoveFileA("C:\\qx-held", "C:\\qx-moved"));
}

TEST_F(HeldFolder, AnotherFolderUnderItsPathIsNotIt) {
  ASSERT_TRUE(HoldFolder("C:\\qx-held\\"));
  EXPECT_FALSE(HeldFolderIsAt("C:\\qx-other\\"));
  EXPECT_FALSE(HeldFolderIsAt("C:\\qx-missing\\"));
  // Only the held folder is checked before a file is written into it.
  EXPECT_TRUE(MayWriteInto("C:\\qx-other\\"));
  EXPECT_TRUE(MayWriteInto("C:\\qx-held\\"));
}

TEST_F(HeldFolder, NothingHeldLetsEveryFolderBeWritten) {
  EXPECT_TRUE(HeldFolderIsAt("C:\\qx-other\\"));
  EXPECT_TRUE(MayWriteInto("C:\\qx-held\\"));
  EXPECT_FALSE(HoldFolder("C:\\qx-missing\\"));
}

TEST_F(HeldFolder, SpellingsOfOneFolderAreTheSameFolder) {
  EXPECT_TRUE(SameFolder("C:\\qx-held\\", "c:\\QX-HELD"));
  EXPECT_TRUE(SameFolder("C:\\qx-held\\", "C:/qx-held/"));
  EXPECT_FALSE(SameFolder("C:\\qx-held\\", "C:\\qx-other\\"));
  EXPECT_FALSE(SameFolder("C:\\qx-missing\\", "C:\\qx-missing\\"));  // no folder, no identity
}
}  // namespace

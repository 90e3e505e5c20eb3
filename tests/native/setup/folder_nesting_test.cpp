// Which install folders may be closed or opened, from their settled text.
#include <gtest/gtest.h>

#include "setup/folder_nesting.h"

namespace {
const char kWindows[] = "C:\\WINDOWS\\";
const char kSystem[] = "C:\\WINDOWS\\system32\\";

TEST(FolderHolds, OnlyWholeFoldersIgnoringCase) {
  struct Case {
    const char* folder;
    const char* inner;
    bool holds;
  } cases[] = {
      {"C:\\QX Tarv\\", "C:\\QX Tarv\\", true},
      {"c:\\qx tarv\\", "C:\\QX Tarv\\Data\\", true},
      {"C:\\", "C:\\QX Tarv\\", true},
      {"C:\\QX\\", "C:\\QX Tarv\\", false},  // a name that begins another
      {"C:\\QX Tarv\\Data\\", "C:\\QX Tarv\\", false},
      {"D:\\", "C:\\QX Tarv\\", false},
      {"", "C:\\QX Tarv\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderHolds(c.folder, c.inner), c.holds) << c.folder << " / " << c.inner;
}

TEST(IsRootFolder, DrivesAndShares) {
  EXPECT_TRUE(IsRootFolder("C:\\"));
  EXPECT_TRUE(IsRootFolder("\\\\server\\share\\"));
  EXPECT_FALSE(IsRootFolder("C:\\QX Tarv\\"));
  EXPECT_FALSE(IsRootFolder("\\\\server\\share\\QX Tarv\\"));
  EXPECT_FALSE(IsRootFolder("\\\\server\\"));
}

TEST(MayCloseProgramFolder, NeverARootOrWhatHoldsWindows) {
  EXPECT_TRUE(MayCloseProgramFolder("C:\\QX Tarv\\", kWindows, kSystem));
  EXPECT_TRUE(MayCloseProgramFolder("C:\\WINDOWS\\QX Tarv\\", kWindows, kSystem));
  EXPECT_FALSE(MayCloseProgramFolder("D:\\", kWindows, kSystem));
  EXPECT_FALSE(MayCloseProgramFolder("c:\\windows\\", kWindows, kSystem));
  EXPECT_FALSE(MayCloseProgramFolder("C:\\WINDOWS\\SYSTEM32\\", kWindows, kSystem));
  EXPECT_FALSE(MayCloseProgramFolder("C:\\OS\\", "C:\\OS\\WINDOWS\\", "C:\\OS\\WINDOWS\\system32\\"));
}

TEST(MayOpenDataFolder, NeverARootTheProgramsOrWindowsSurroundings) {
  struct Case {
    const char* dataDir;
    bool mayOpen;
  } cases[] = {
      {"C:\\QX Tarv Data\\", true},
      {"C:\\Apps\\QX Tarv\\Data\\", true},  // inside the program folder: only that folder opens
      {"D:\\", false},
      {"\\\\server\\share\\", false},
      {"c:\\apps\\qx tarv\\", false},  // the program folder itself
      {"C:\\Apps\\", false},     // holds the program folder
      {"C:\\WINDOWS\\", false},
      {"C:\\windows\\Temp\\", false},
      {"C:\\WINDOWS\\system32\\drivers\\", false},
      {"C:\\OS\\", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MayOpenDataFolder(c.dataDir, "C:\\Apps\\QX Tarv\\", kWindows, kSystem), c.mayOpen) << c.dataDir;
  EXPECT_FALSE(MayOpenDataFolder("C:\\QX Tarv\\", "C:\\QX Tarv\\", kWindows, kSystem));
  EXPECT_FALSE(MayOpenDataFolder("C:\\OS\\", "C:\\QX Tarv\\", "C:\\OS\\WINDOWS\\", "C:\\OS\\WINDOWS\\system32\\"));
}
}  // namespace

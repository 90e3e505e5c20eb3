// The link check on real folders: path_links.sh lays out C:\links with a real folder and a
// Unix symbolic link to it, which Wine follows as Windows follows a junction.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/path_links.h"

namespace {
struct Case {
  const char* path;
  bool passesThroughLink;
};

TEST(PathPassesThroughLink, TellsFoldersFromLinksAndFailsClosed) {
  std::string tooLong = "C:\\links\\real\\" + std::string(250, 'x') + "\\file.txt";
  const Case cases[] = {
      {"C:\\links\\real\\inner\\file.txt", false},
      {"C:\\links\\real\\inner\\", false},
      {"C:\\links\\real\\\\inner\\", false},          // a doubled backslash
      {"C:\\links\\absent\\deeper\\file.txt", false},  // nothing below an absent folder exists
      {"C:\\", false},
      {"C:\\links\\link\\inner\\file.txt", true},
      {"C:\\links\\link\\", true},  // the folder named by a trailing backslash
      {"C:/links/link/inner", true},
      {"c:\\LINKS\\LINK\\inner\\", true},
      {"C:\\links\\real\\a<b\\file.txt", true},  // a name that cannot be read
      {"links\\real\\inner\\", true},             // no root: cannot be checked
      {"\\links\\real\\inner\\", true},
      {tooLong.c_str(), true},
  };
  for (const Case& c : cases) EXPECT_EQ(PathPassesThroughLink(c.path), c.passesThroughLink) << c.path;
}

TEST(PathPassesThroughLink, LastFolderWithoutBackslashIsNotOnTheWay) {
  // A file's own name is not a folder on the way to it.
  EXPECT_FALSE(PathPassesThroughLink("C:\\links\\link"));
}
}  // namespace

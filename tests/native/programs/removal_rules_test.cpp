// What the uninstaller may delete when the Installed record says so.
#include "programs/brnq/removal_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "programs/brnq/report.h"

namespace {
const char* const kNoShellFolders[] = {nullptr};
const SystemFolders kFolders = {"C:\\WINDOWS", "C:\\Windows\\System32\\", kNoShellFolders, 0};

TEST(RemovalRules, PathsTable) {
  struct Case {
    const char* path;
    bool fixed;
    PathVerdict verdict;
  } cases[] = {
      {"C:\\Program Files\\QX Tarv\\QXTarv.exe", true, PathVerdict::Removable},
      {"C:\\Program Files\\QX Tarv\\", true, PathVerdict::Removable},
      {"d:\\QX Tarv", true, PathVerdict::Removable},
      {"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\QX Software\\", true, PathVerdict::Removable},
      {"C:\\Windows2\\x.txt", true, PathVerdict::Removable},  // only a name like the Windows folder's
      {"C:\\Program Files\\QX Tarv\\QXTarv.exe", false, PathVerdict::NotFixedDrive},
      {"QXTarv.exe", true, PathVerdict::NotAbsolute},
      {"\\Program Files\\x", true, PathVerdict::NotAbsolute},
      {"C:Program Files\\x", true, PathVerdict::NotAbsolute},
      {"\\\\server\\share\\x", true, PathVerdict::NotAbsolute},
      {"\\\\?\\C:\\x", true, PathVerdict::NotAbsolute},
      {"1:\\x", true, PathVerdict::NotAbsolute},
      {"", true, PathVerdict::NotAbsolute},
      {"C:\\", true, PathVerdict::DriveRoot},
      {"C:\\\\", true, PathVerdict::DriveRoot},
      {"C:/", true, PathVerdict::NotAbsolute},
      {"C:\\QX\\..\\WINDOWS\\win.ini", true, PathVerdict::BadComponent},
      {"C:\\QX/../WINDOWS", true, PathVerdict::BadComponent},
      {"C:\\..", true, PathVerdict::BadComponent},
      {"C:\\QX\\.\\x", true, PathVerdict::BadComponent},
      {"C:\\QX\\...\\x", true, PathVerdict::BadComponent},
      {"C:\\WINDOWS.\\win.ini", true, PathVerdict::BadComponent},  // Windows drops the dot
      {"C:\\WINDOWS \\win.ini", true, PathVerdict::BadComponent},
      {"C:\\QX\\\\x", true, PathVerdict::BadComponent},
      {"C:\\QX\\x:stream", true, PathVerdict::BadComponent},
      {"C:\\QX\\*.*", true, PathVerdict::BadComponent},
      {"C:\\QX\\a\x01", true, PathVerdict::BadComponent},
      {"C:\\windows", true, PathVerdict::SystemFolder},
      {"c:\\Windows\\", true, PathVerdict::SystemFolder},
      {"C:\\WINDOWS\\Fonts\\arial.ttf", true, PathVerdict::SystemFolder},
      {"C:/WINDOWS/win.ini", true, PathVerdict::NotAbsolute},
      {"C:\\WINDOWS/win.ini", true, PathVerdict::SystemFolder},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckRemovablePath(c.path, c.fixed, kFolders), c.verdict) << c.path;

  const SystemFolders elsewhere = {"D:\\WINNT\\", "E:\\SYS32", kNoShellFolders, 0};
  EXPECT_EQ(CheckRemovablePath("E:\\sys32\\drivers\\x.sys", true, elsewhere), PathVerdict::SystemFolder);
  EXPECT_EQ(CheckRemovablePath("C:\\WINDOWS\\x", true, elsewhere), PathVerdict::Removable);
}

// The 9x family and NT 4.0 keep the Start menu and the desktop inside the Windows folder.
TEST(RemovalRules, ShellFoldersInsideTheWindowsFolder) {
  const char* const shellFolders[] = {
      "C:\\WINDOWS\\Start Menu\\Programs\\",
      "C:\\WINDOWS\\Desktop",
      "C:\\WINDOWS",                     // a shell folder that is the Windows folder counts for nothing
      "C:\\",                            // nor one that holds it
      "C:\\WINDOWS\\SYSTEM\\Shortcuts",  // nor one inside the system folder
      nullptr,
  };
  const SystemFolders folders = {"C:\\WINDOWS\\", "C:\\WINDOWS\\SYSTEM", shellFolders, 6};
  struct Case {
    const char* path;
    PathVerdict verdict;
  } cases[] = {
      {"C:\\WINDOWS\\Start Menu\\Programs\\QX Software\\", PathVerdict::Removable},
      {"C:\\WINDOWS\\Start Menu\\Programs\\QX Software\\QX Tarv.lnk", PathVerdict::Removable},
      {"c:\\windows\\desktop\\QX Tarv.lnk", PathVerdict::Removable},
      {"C:\\WINDOWS\\Start Menu\\Programs", PathVerdict::SystemFolder},  // the shell folder itself
      {"C:\\WINDOWS\\Desktop\\", PathVerdict::SystemFolder},
      {"C:\\WINDOWS\\Start Menu\\x.lnk", PathVerdict::SystemFolder},
      {"C:\\WINDOWS\\win.ini", PathVerdict::SystemFolder},
      {"C:\\WINDOWS\\SYSTEM\\Shortcuts\\x.lnk", PathVerdict::SystemFolder},
      {"C:\\WINDOWS\\Desktop\\..\\win.ini", PathVerdict::BadComponent},
      {"C:\\WINDOWS\\DesktopX\\a.lnk", PathVerdict::SystemFolder},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckRemovablePath(c.path, true, folders), c.verdict) << c.path;
}

TEST(RemovalRules, KeysTable) {
  struct Case {
    const char* key;
    KeyVerdict verdict;
  } cases[] = {
      {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QXTarv", KeyVerdict::Removable},
      {"Software\\Classes\\.qxt", KeyVerdict::Removable},
      {"SOFTWARE\\Classes\\QXTarv.Config", KeyVerdict::Removable},
      {"Software\\QX Software\\QX Tarv", KeyVerdict::InMakersKey},
      {"software\\qx software\\QX Tarv\\Installed\\link", KeyVerdict::InMakersKey},
      {"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", KeyVerdict::Removable},
      // an add-on's entry with an empty baseName names the list of every program
      {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\", KeyVerdict::BadComponent},
      {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", KeyVerdict::SharedKey},
      {"software\\microsoft\\windows\\currentversion\\runservices", KeyVerdict::SharedKey},
      {"Software\\Microsoft\\Windows\\CurrentVersion\\Run", KeyVerdict::SharedKey},
      {"Software\\Microsoft\\Windows\\CurrentVersion", KeyVerdict::SharedKey},
      {"Software\\Microsoft\\Windows", KeyVerdict::SharedKey},
      {"Software\\Microsoft", KeyVerdict::SharedKey},
      {"Software\\Classes", KeyVerdict::SharedKey},
      {"Software\\QX Software", KeyVerdict::SharedKey},
      {"Software", KeyVerdict::NotBelowSoftware},
      {"Software\\", KeyVerdict::BadComponent},
      {"System\\CurrentControlSet\\Services\\QXTARVR", KeyVerdict::NotBelowSoftware},
      {"SoftwareX\\Classes\\.qxt", KeyVerdict::NotBelowSoftware},
      {"\\Software\\Classes\\.qxt", KeyVerdict::BadComponent},
      {"Software\\Classes\\..\\..\\System\\Setup", KeyVerdict::BadComponent},
      {"Software\\Classes\\.\\.qxt", KeyVerdict::BadComponent},
      {"Software\\\\Classes\\.qxt", KeyVerdict::BadComponent},
      {"", KeyVerdict::BadComponent},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckRemovableKey(c.key), c.verdict) << c.key;
}

TEST(RemovalRules, ValuesTable) {
  int keyLength = -1;
  EXPECT_EQ(CheckRemovableValue("Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\\QXTARVR", &keyLength),
            KeyVerdict::Removable);
  EXPECT_EQ(keyLength, 53);
  const char* refused[] = {"Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\\",
                           "QXTARVR",
                           "System\\Run\\QXTARVR",
                           "Software\\..\\System\\x",
                           "Software\\QX Software\\QX Tarv\\link\\value",
                           "\\QXTARVR",
                           ""};
  for (const char* value : refused) EXPECT_NE(CheckRemovableValue(value, &keyLength), KeyVerdict::Removable) << value;
}

TEST(RemovalRules, ServicesAndTheirPrograms) {
  EXPECT_TRUE(IsPlainServiceName("QXTARVR", "QXTARVR"));
  EXPECT_FALSE(IsPlainServiceName("QXTARVR", "EventLog"));
  EXPECT_FALSE(IsPlainServiceName("", ""));
  EXPECT_FALSE(IsPlainServiceName("a\\b", "a\\b"));

  const char* folder = "C:\\Program Files\\QX Tarv\\";
  EXPECT_TRUE(IsProgramInFolder("\"C:\\Program Files\\QX Tarv\\QXTARVR.exe\"", folder));
  EXPECT_TRUE(IsProgramInFolder("\"c:\\program files\\qx tarv\\qxtarvr.exe\" -service", folder));
  EXPECT_TRUE(IsProgramInFolder("C:\\QX\\QXTARVR.EXE", "C:\\QX"));
  EXPECT_FALSE(IsProgramInFolder("\"C:\\Program Files\\QX Tarv\\sub\\QXTARVR.exe\"", folder));
  EXPECT_FALSE(IsProgramInFolder("C:\\WINDOWS\\system32\\services.exe", folder));
  EXPECT_FALSE(IsProgramInFolder("\"C:\\Program Files\\QX Tarv2\\QXTARVR.exe\"", folder));
  EXPECT_FALSE(IsProgramInFolder("\"C:\\Program Files\\QX Tarv\\QXTARVR.exe", folder)) << "unclosed quote";
  EXPECT_FALSE(IsProgramInFolder("\"C:\\Program Files\\QX Tarv\\\"", folder));
  EXPECT_FALSE(IsProgramInFolder("x.exe", ""));
}

TEST(RemovalRules, RegistryNames) {
  EXPECT_TRUE(IsUsableRegistryName("QX Tarv"));
  EXPECT_TRUE(IsUsableRegistryName(std::string(60, 'x').c_str()));
  EXPECT_FALSE(IsUsableRegistryName(std::string(61, 'x').c_str()));
  EXPECT_FALSE(IsUsableRegistryName(""));  // would name the maker's key itself
  EXPECT_FALSE(IsUsableRegistryName("..\\..\\Microsoft"));
  EXPECT_FALSE(IsUsableRegistryName("QX\tTarv"));
}

TEST(RemovalRules, PathInsideFolder) {
  EXPECT_TRUE(IsPathInside("C:\\A\\B", "c:\\a"));
  EXPECT_TRUE(IsPathInside("C:\\A\\", "C:\\A"));
  EXPECT_FALSE(IsPathInside("C:\\AB", "C:\\A"));
  EXPECT_FALSE(IsPathInside("C:\\A", "C:\\A\\B"));
  EXPECT_FALSE(IsPathInside("C:\\A", ""));
}
}  // namespace

namespace {
// The final message's lists are bounded: a list too long for its buffer ends with "...".
TEST(ReportList, EndsWithAnEllipsisInsteadOfOverflowing) {
  ReportList list;
  std::string item(100, 'x');
  for (int i = 0; i < 100; ++i) list.Add(item.c_str(), " (not safe to remove)");
  std::string text = list.text();
  EXPECT_LT(text.size(), 2048u);
  EXPECT_EQ(text.substr(text.size() - 7), "\r\n  ...");
  EXPECT_EQ(text.find("\r\n  ..."), text.size() - 7) << "the ellipsis comes once";
  list.Add("more");
  EXPECT_EQ(std::string(list.text()), text);

  char message[64] = "Removed.";
  ReportList small;
  small.Add("C:\\QX");
  EXPECT_TRUE(AppendSection(message, sizeof message, "Kept:", small));
  EXPECT_STREQ(message, "Removed.\r\n\r\nKept:\r\n  C:\\QX");
  EXPECT_FALSE(AppendSection(message, sizeof message, "Kept:", list));
  EXPECT_STREQ(message, "Removed.\r\n\r\nKept:\r\n  C:\\QX") << "a section that does not fit is left out whole";
  EXPECT_TRUE(AppendSection(message, sizeof message, "Failed:", ReportList()));
  EXPECT_STREQ(message, "Removed.\r\n\r\nKept:\r\n  C:\\QX") << "an empty list adds nothing";
}
}  // namespace

// What the uninstaller may delete when the Installed record says so.
#include "programs/brnq/removal_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "programs/brnq/report.h"

namespace {
// Feeds the removal rules tables of recorded paths, keys, values, command lines and names, and
// compares the answers with the expected verdicts. What a rule depends on, such as the Windows
// folder, the shell folders or the drive type, is passed in by the test, so one string can be
// judged under several settings. The general checks, CheckRemovablePath and CheckRemovableKey,
// come first; the stricter ones, which also tie an entry to the product's own names and folders,
// follow. The last part covers the bounded text lists from which the final message is put
// together.
const char* const kNoShellFolders[] = {nullptr};
// One folder is written without a closing backslash and the other with one, and their letter case
// differs, so the rules must accept either spelling. The shell folder count of 0 means the lone
// null pointer is not an entry; it is there because an array needs at least one element.
const SystemFolders kFolders = {"C:\\WINDOWS", "C:\\Windows\\System32\\", kNoShellFolders, 0};

// Many rows break more than one rule, and the verdict pins which one answers.
// "C:\WINDOWS.\win.ini" is a BadComponent before it could be a SystemFolder, and a drive root with
// a doubled backslash is still DriveRoot, although a doubled backslash further along is a
// BadComponent.
TEST(RemovalRules, PathsTable) {
  struct Case {
    const char* path;
    // Whether the path's drive is a fixed one, as the caller found it. The row with false repeats
    // the first row's path, so the flag alone turns Removable into NotFixedDrive.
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
  // EXPECT_EQ lets the loop go on after a mismatch, and the path is added because a bare verdict
  // would not tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(CheckRemovablePath(c.path, c.fixed, kFolders), c.verdict) << c.path;

  // Here the two folders lie on different drives, so a match on the Windows folder cannot stand in
  // for the check of the system folder.
  const SystemFolders elsewhere = {"D:\\WINNT\\", "E:\\SYS32", kNoShellFolders, 0};
  EXPECT_EQ(CheckRemovablePath("E:\\sys32\\drivers\\x.sys", true, elsewhere), PathVerdict::SystemFolder);
  // Nothing is refused for being called WINDOWS: with the Windows folder at D:\WINNT, the same
  // path on C: is an ordinary one.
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
  // The count of 6 takes in the null pointer at the end of the list, so the rule has to pass over
  // a null entry instead of comparing with it.
  const SystemFolders folders = {"C:\\WINDOWS\\", "C:\\WINDOWS\\SYSTEM", shellFolders, 6};
  // A listed shell folder opens up what lies below it and nothing else. "Start Menu\x.lnk" lies
  // beside Programs and stays refused, "DesktopX" shares only the first letters of Desktop, and
  // "Desktop\..\win.ini" is stopped by its ".." before its place counts.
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
  // The drive counts as fixed in each row, so NotFixedDrive cannot hide the verdict under test.
  for (const Case& c : cases) EXPECT_EQ(CheckRemovablePath(c.path, true, folders), c.verdict) << c.path;
}

// Components are checked before places: "Software\" ends in an empty component and is a
// BadComponent, while plain "Software" is NotBelowSoftware. Names are compared as whole
// components, so "SoftwareX" is not "Software".
TEST(RemovalRules, KeysTable) {
  struct Case {
    // The path starts at Software, with no root key in front; a leading backslash makes the first
    // component empty. RunOnce passes this general check, and it is CheckRecordedKey below that
    // refuses it as NotTheSetups.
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

// A value is recorded as its key's path, a backslash and the value's name. The key may then be a
// shared one: RunServices itself must stay, yet a value in it can go.
TEST(RemovalRules, ValuesTable) {
  // Starts at -1, which is no length, so the check below shows that the call stored one.
  int keyLength = -1;
  EXPECT_EQ(CheckRemovableValue("Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\\QXTARVR", &keyLength),
            KeyVerdict::Removable);
  // The length of the key's part without the backslash after it: 8 + 1 + 9 + 1 + 7 + 1 + 14 + 1 +
  // 11 = 53. A caller can cut the string there to get the key and take the value's name from
  // position 54.
  EXPECT_EQ(keyLength, 53);
  // In order: an empty value name, no key at all, a key outside Software, a ".." component, the
  // maker's key, an empty key and an empty string. The loop asks only that none is Removable and
  // leaves open which refusal is given.
  const char* refused[] = {"Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\\",
                           "QXTARVR",
                           "System\\Run\\QXTARVR",
                           "Software\\..\\System\\x",
                           "Software\\QX Software\\QX Tarv\\link\\value",
                           "\\QXTARVR",
                           ""};
  for (const char* value : refused) EXPECT_NE(CheckRemovableValue(value, &keyLength), KeyVerdict::Removable) << value;
}

// Only the keys and values the setup makes, named as it names them in the record.
TEST(RemovalRules, RecordedKeysAndValuesTable) {
  // The name and the path come from the same record entry and must agree. "Uninstall" goes with
  // one key directly below the Uninstall list, while a class key must carry the recorded name
  // itself as its last component. Letter case does not matter on either side.
  struct Case {
    const char* name;
    const char* path;
    KeyVerdict verdict;
  } keys[] = {
      {"Uninstall", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QXTarv", KeyVerdict::Removable},
      {".qxt", "Software\\Classes\\.qxt", KeyVerdict::Removable},
      {"QXTarv.Config", "SOFTWARE\\classes\\QXTarv.Config", KeyVerdict::Removable},
      {"uninstall", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QXTarv", KeyVerdict::Removable},
      {"Uninstall", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QXTarv\\sub", KeyVerdict::NotTheSetups},
      {"Uninstall", "Software\\Classes\\.qxt", KeyVerdict::NotTheSetups},
      {"Uninstall", "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", KeyVerdict::NotTheSetups},
      {"Uninstall", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", KeyVerdict::SharedKey},
      {".qxt", "Software\\Classes\\.qxt2", KeyVerdict::NotTheSetups},   // the name must be the key's
      {"CLSID", "Software\\Classes\\CLSID", KeyVerdict::NotTheSetups},  // neither extension nor class
      {".qxt", "Software\\Classes\\.qxt\\Shell", KeyVerdict::NotTheSetups},
      {"Wine.x", "Software\\Wine.x", KeyVerdict::SharedKey},
      {"a.b", "Software\\Other\\a.b", KeyVerdict::NotTheSetups},
      {"a/b.c", "Software/Classes/a/b.c", KeyVerdict::SharedKey},  // one key name, with slashes
      {"..", "Software\\Classes\\..", KeyVerdict::BadComponent},
      {"", "Software\\Classes\\", KeyVerdict::BadComponent},
      {"Run.QXTARVR", "System\\CurrentControlSet\\Services\\QXTARVR", KeyVerdict::NotBelowSoftware},
  };
  // The general verdicts come out ahead of NotTheSetups: "Wine.x" matches its key's name but sits
  // directly below Software, so the answer is SharedKey.
  for (const Case& c : keys) EXPECT_EQ(CheckRecordedKey(c.name, c.path), c.verdict) << c.name << " " << c.path;

  int keyLength = -1;
  // A value's recorded name is "Run." followed by the value's own name, and its key must be
  // RunServices; the same value below Run is refused. With "Run." alone the value name is empty,
  // which is already a BadComponent.
  Case values[] = {
      {"Run.QXTARVR", "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\\QXTARVR", KeyVerdict::Removable},
      {"run.qxtarvr", "software\\microsoft\\windows\\currentversion\\runservices\\QXTARVR", KeyVerdict::Removable},
      {"Run.QXTARVR", "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\\Other", KeyVerdict::NotTheSetups},
      {"Run.QXTARVR", "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\QXTARVR", KeyVerdict::NotTheSetups},
      {"QXTARVR", "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\\QXTARVR", KeyVerdict::NotTheSetups},
      {"Run.", "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\\", KeyVerdict::BadComponent},
      {"Run.x", "Software\\Classes\\.qxt\\x", KeyVerdict::NotTheSetups},
      {"Run.x", "Software\\QX Software\\QX Tarv\\x", KeyVerdict::InMakersKey},
  };
  for (const Case& c : values)
    EXPECT_EQ(CheckRecordedValue(c.name, c.path, &keyLength), c.verdict) << c.name << " " << c.path;
}

// The command line must be exactly a quote, the folder, the name, ".exe" and a quote, compared
// without regard to case. IsProgramInFolder, tested further down, is looser: it takes arguments,
// unquoted lines and other program names.
TEST(RemovalRules, TheProductsProgram) {
  const char* folder = "C:\\Program Files\\QX Tarv\\";
  EXPECT_TRUE(IsProductProgram("\"C:\\Program Files\\QX Tarv\\QXTARVR.exe\"", folder, "QXTARVR"));
  EXPECT_TRUE(IsProductProgram("\"c:\\program files\\qx tarv\\qxtarvr.EXE\"", folder, "QXTARVR"));
  const char* others[] = {
      "\"C:\\Program Files\\QX Tarv\\QXTARVR.exe\" -x",  // arguments the setup never writes
      "C:\\Program Files\\QX Tarv\\QXTARVR.exe",         // unquoted
      "\"C:\\Program Files\\QX Tarv\\other.exe\"",
      "\"C:\\Program Files\\QX Tarv\\QXTARVR.com\"",
      "\"C:\\Program Files\\QX Tarv\\sub\\QXTARVR.exe\"",
      "\"C:\\WINDOWS\\system32\\QXTARVR.exe\"",
      "",
  };
  for (const char* other : others) EXPECT_FALSE(IsProductProgram(other, folder, "QXTARVR")) << other;
  // Joining the folder, "a\b" and ".exe" gives exactly this command line, so a plain comparison
  // would accept it; the name has to be refused for its backslash.
  EXPECT_FALSE(IsProductProgram("\"C:\\QX\\a\\b.exe\"", "C:\\QX\\", "a\\b")) << "a name with a separator";
  // With an empty folder the joined text would again equal the command line, so an empty folder
  // needs a refusal of its own.
  EXPECT_FALSE(IsProductProgram("\"QXTARVR.exe\"", "", "QXTARVR")) << "no program folder";
}

// Files only directly inside the product's folders; shortcuts only in the Start-menu folder
// and on a desktop; folders only the product's own.
TEST(RemovalRules, PlacesTable) {
  // The third desktop is an empty string within the count of 3, as for a desktop that could not be
  // found, and it must match nothing.
  const char* const desktops[] = {"C:\\users\\Public\\Desktop\\", "C:\\users\\me\\Desktop\\", ""};
  const ProductFolders folders = {"C:\\Program Files\\QX Tarv\\", "C:\\QX Tarv Data\\",
                                  "C:\\ProgramData\\Start Menu\\Programs\\QX Software\\", desktops, 3};
  struct Case {
    const char* path;
    // One string is judged both as a file and as a folder, and no row is accepted as both. A
    // desktop is accepted as the place of a shortcut but not as a folder to remove, so its own
    // path gives None twice.
    ProductPlace file, folder;
  } cases[] = {
      {"C:\\Program Files\\QX Tarv\\QXTarv.exe", ProductPlace::ProgramFolder, ProductPlace::None},
      {"c:\\program files\\qx tarv\\QX Tarv.lnk", ProductPlace::ProgramFolder, ProductPlace::None},
      {"C:\\QX Tarv Data\\settings.qxt", ProductPlace::DataFolder, ProductPlace::None},
      {"C:\\ProgramData\\Start Menu\\Programs\\QX Software\\QX Tarv.lnk", ProductPlace::MenuFolder, ProductPlace::None},
      {"C:\\users\\Public\\Desktop\\QX Tarv.lnk", ProductPlace::Desktop, ProductPlace::None},
      {"C:\\users\\me\\Desktop\\QX Tarv.LNK", ProductPlace::Desktop, ProductPlace::None},
      {"C:\\Program Files\\QX Tarv\\", ProductPlace::None, ProductPlace::ProgramFolder},
      {"C:\\Program Files\\QX Tarv", ProductPlace::None, ProductPlace::ProgramFolder},
      {"C:\\QX Tarv Data", ProductPlace::None, ProductPlace::DataFolder},
      {"C:\\ProgramData\\Start Menu\\Programs\\QX Software\\", ProductPlace::None, ProductPlace::MenuFolder},
      // everything else the record could name
      {"C:\\Program Files\\QX Tarv\\sub\\QXTarv.exe", ProductPlace::None, ProductPlace::None},
      {"C:\\Program Files\\QX Tarv2\\QXTarv.exe", ProductPlace::None, ProductPlace::None},
      {"C:\\Program Files\\QXTarv.exe", ProductPlace::None, ProductPlace::None},
      {"C:\\Program Files\\QX Tarv\\sub\\", ProductPlace::None, ProductPlace::None},
      {"C:\\ProgramData\\Start Menu\\Programs\\QX Software\\notes.txt", ProductPlace::None, ProductPlace::None},
      {"C:\\ProgramData\\Start Menu\\Programs\\Other.lnk", ProductPlace::None, ProductPlace::None},
      {"C:\\users\\Public\\Desktop\\notes.txt", ProductPlace::None, ProductPlace::None},
      {"C:\\users\\Public\\Desktop\\sub\\QX Tarv.lnk", ProductPlace::None, ProductPlace::None},
      {"C:\\users\\Public\\Desktop\\", ProductPlace::None, ProductPlace::None},
      {"C:\\users\\Public\\Documents\\report.doc", ProductPlace::None, ProductPlace::None},
      {"C:\\", ProductPlace::None, ProductPlace::None},
      {"", ProductPlace::None, ProductPlace::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceOfFile(c.path, folders), c.file) << c.path;
    EXPECT_EQ(PlaceOfFolder(c.path, folders), c.folder) << c.path;
  }
  // The desktops are passed with a count of 0, so the list must not be read although the pointer
  // is good.
  const ProductFolders unknown = {"", "", "", desktops, 0};
  EXPECT_EQ(PlaceOfFile("C:\\Program Files\\QX Tarv\\QXTarv.exe", unknown), ProductPlace::None);
  EXPECT_EQ(PlaceOfFolder("C:\\", unknown), ProductPlace::None);
  // The part before the last backslash is empty here and would equal an empty program folder if
  // the two were simply compared.
  EXPECT_EQ(PlaceOfFile("\\QXTarv.exe", unknown), ProductPlace::None) << "an empty folder is no folder";

  // Directly inside means exactly one component deeper, with a closing backslash on either side
  // ignored: B in A counts, B\C in A is too deep, and A in itself is not deep enough.
  EXPECT_TRUE(IsDirectlyInside("C:\\A\\B", "C:\\A\\"));
  EXPECT_TRUE(IsDirectlyInside("C:\\A\\B\\", "c:\\a"));
  EXPECT_FALSE(IsDirectlyInside("C:\\A\\B\\C", "C:\\A"));
  EXPECT_FALSE(IsDirectlyInside("C:\\A", "C:\\A"));
  EXPECT_FALSE(IsDirectlyInside("C:\\AB\\C", "C:\\A"));
}

TEST(RemovalRules, ServicesAndTheirPrograms) {
  EXPECT_TRUE(IsPlainServiceName("QXTARVR", "QXTARVR"));
  EXPECT_FALSE(IsPlainServiceName("QXTARVR", "EventLog"));
  // Equal names are not enough: two empty names match each other, and so do two with a backslash,
  // but neither is the name of one service.
  EXPECT_FALSE(IsPlainServiceName("", ""));
  EXPECT_FALSE(IsPlainServiceName("a\\b", "a\\b"));

  // The program is cut out of the command line first, from between the quotes if there are any,
  // and must then lie directly in the folder. What follows the closing quote, such as "-service",
  // plays no part.
  const char* folder = "C:\\Program Files\\QX Tarv\\";
  EXPECT_TRUE(IsProgramInFolder("\"C:\\Program Files\\QX Tarv\\QXTARVR.exe\"", folder));
  EXPECT_TRUE(IsProgramInFolder("\"c:\\program files\\qx tarv\\qxtarvr.exe\" -service", folder));
  EXPECT_TRUE(IsProgramInFolder("C:\\QX\\QXTARVR.EXE", "C:\\QX"));
  EXPECT_FALSE(IsProgramInFolder("\"C:\\Program Files\\QX Tarv\\sub\\QXTARVR.exe\"", folder));
  EXPECT_FALSE(IsProgramInFolder("C:\\WINDOWS\\system32\\services.exe", folder));
  EXPECT_FALSE(IsProgramInFolder("\"C:\\Program Files\\QX Tarv2\\QXTARVR.exe\"", folder));
  EXPECT_FALSE(IsProgramInFolder("\"C:\\Program Files\\QX Tarv\\QXTARVR.exe", folder)) << "unclosed quote";
  // The quotes hold just the folder, so no program name is left after its last backslash.
  EXPECT_FALSE(IsProgramInFolder("\"C:\\Program Files\\QX Tarv\\\"", folder));
  EXPECT_FALSE(IsProgramInFolder("x.exe", ""));
}

TEST(RemovalRules, RegistryNames) {
  EXPECT_TRUE(IsUsableRegistryName("QX Tarv"));
  // Sixty characters is the longest name accepted and 61 the first refused, the same limit
  // RegistryNameFromFileName keeps for a name decoded from the uninstaller's file name.
  EXPECT_TRUE(IsUsableRegistryName(std::string(60, 'x').c_str()));
  EXPECT_FALSE(IsUsableRegistryName(std::string(61, 'x').c_str()));
  EXPECT_FALSE(IsUsableRegistryName(""));  // would name the maker's key itself
  EXPECT_FALSE(IsUsableRegistryName("..\\..\\Microsoft"));
  EXPECT_FALSE(IsUsableRegistryName("QX\tTarv"));
}

// Unlike IsDirectlyInside, this accepts the folder itself when it is written with a closing
// backslash. After the common start a backslash must follow, so "C:\AB" is not inside "C:\A", and
// an empty folder contains nothing.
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
  // Each item takes a line break and two spaces (4 characters), 100 for the name and 21 for the
  // note, 125 in all. A hundred of them would need 12,500 characters, far more than the 2048
  // allowed.
  ReportList list;
  std::string item(100, 'x');
  for (int i = 0; i < 100; ++i) list.Add(item.c_str(), " (not safe to remove)");
  std::string text = list.text();
  EXPECT_LT(text.size(), 2048u);
  EXPECT_EQ(text.substr(text.size() - 7), "\r\n  ...");
  EXPECT_EQ(text.find("\r\n  ..."), text.size() - 7) << "the ellipsis comes once";
  // Once the ellipsis is written the list is closed. A short item might still fit, but after the
  // "..." it would make the list look complete up to there.
  list.Add("more");
  EXPECT_EQ(std::string(list.text()), text);

  // The first section needs 8 + 4 + 5 + 4 + 5 = 26 characters and a terminating zero, which fits
  // in 64. The long list from above cannot fit in what remains.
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

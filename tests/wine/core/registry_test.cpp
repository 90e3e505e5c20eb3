// The setup's registry state against the real registry: the install locations read back,
// and the Installed record written on demand.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/registry.h"
#include "tests/wine/install/fixture.h"

using namespace fixture;

namespace {

// Names the product key after the running test, so tests do not see each other's values. TearDown
// closes the context's handles but leaves the keys in the registry; SetUp deletes them when a test
// of the same name starts again.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngine();
    registryName_ = std::string("Registry ") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    SetText(context.registryName, registryName_);
    DeleteKeyTree(ProductKeyPath(registryName_));
  }
  void TearDown() override {
    // The loop goes by reference because each slot must also be set to null: a slot left holding a
    // closed handle would look like an open subkey to the next RecordInstalled.
    for (HKEY& subkey : context.installedSubkeys) {
      if (subkey) RegCloseKey(subkey);
      subkey = nullptr;
    }
    if (context.installedKey) RegCloseKey(context.installedKey);
    context.installedKey = nullptr;
  }

  std::string KeyPath() const { return ProductKeyPath(registryName_); }

  // Creates the product key when it is missing and opens it otherwise, so several values can be
  // written in turn. The stored size includes the terminating zero: 510 characters are written as
  // 511 bytes.
  void WriteProductValue(const std::string& name, const std::string& data) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
  }

  // Does what a record needs before RecordInstalled can write: the Installed key open in the
  // context. The product handle can be closed at once, since an open subkey does not depend on its
  // parent's handle.
  void OpenInstalledKey() {
    HKEY product;
    CreateRegistryKey(HKEY_LOCAL_MACHINE, KeyPath().c_str(), product);
    ASSERT_NE(product, nullptr);
    CreateRegistryKey(product, "Installed", context.installedKey);
    RegCloseKey(product);
    ASSERT_NE(context.installedKey, nullptr);
  }

  std::string registryName_;
};

// Both buffers start with text, so the empty results show that the location readers clear their
// output. ReadProductValue differs: with no product key it does not touch the buffer.
TEST_F(Registry, AFirstInstallFindsNoLocations) {
  char programDir[kDirectorySize] = "left over";
  char dataDir[kDirectorySize] = "left over";
  ReadProgramLocation(programDir);
  ReadDataLocation(dataDir);
  EXPECT_STREQ(programDir, "");
  EXPECT_STREQ(dataDir, "");
  // No product key: out is left as it was.
  char out[kDirectorySize] = "unchanged";
  EXPECT_FALSE(ReadProductValue("Location", out));
  EXPECT_STREQ(out, "unchanged");
}

// A missing DataLocation and an empty one both give the program's location as the data directory.
// The backslash is added only where the stored path lacks it, so "C:\Product\" does not end in
// two.
TEST_F(Registry, LocationsAreReadEndingWithABackslash) {
  struct Case {
    const char* location;
    const char* dataLocation;  // null: not written
    const char* programDir;
    const char* dataDir;
  } cases[] = {
      {"C:\\Program Files\\Product", nullptr, "C:\\Program Files\\Product\\", "C:\\Program Files\\Product\\"},
      {"C:\\Product\\", nullptr, "C:\\Product\\", "C:\\Product\\"},
      {"C:\\Product", "D:\\Data", "C:\\Product\\", "D:\\Data\\"},
      {"C:\\Product", "", "C:\\Product\\", "C:\\Product\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.location) + " / " + (c.dataLocation ? c.dataLocation : "(none)"));
    // Each case starts without a product key, so a DataLocation from one case cannot answer for
    // another that writes none.
    DeleteKeyTree(KeyPath());
    WriteProductValue("Location", c.location);
    if (c.dataLocation) WriteProductValue("DataLocation", c.dataLocation);
    char programDir[kDirectorySize], dataDir[kDirectorySize];
    ReadProgramLocation(programDir);
    ReadDataLocation(dataDir);
    EXPECT_STREQ(programDir, c.programDir);
    EXPECT_STREQ(dataDir, c.dataDir);
  }
}

TEST_F(Registry, AValueLongerThan511BytesCountsAsMissing) {
  char out[kDirectorySize];
  // 510 characters and the terminating zero fill the limit exactly.
  std::string longest = "C:\\" + std::string(507, 'a');
  // "C:\" and 507 letters make 510 characters, 511 bytes with the zero. With the backslash
  // ReadProgramLocation adds, the result takes 512 bytes, which kDirectorySize has to hold.
  WriteProductValue("Location", longest);
  std::strcpy(out, "stale");
  EXPECT_TRUE(ReadProductValue("Location", out));
  EXPECT_EQ(out, longest);
  ReadProgramLocation(out);
  EXPECT_EQ(out, longest + "\\");

  // One letter more makes 512 bytes. The value is then neither cut short nor left as "stale": the
  // buffer comes back empty, and the program location with it.
  WriteProductValue("Location", longest + "a");
  std::strcpy(out, "stale");
  EXPECT_FALSE(ReadProductValue("Location", out));
  EXPECT_STREQ(out, "");
  ReadProgramLocation(out);
  EXPECT_STREQ(out, "");

  // A missing value in an existing key: "" as well.
  std::strcpy(out, "stale");
  EXPECT_FALSE(ReadProductValue("DataLocation", out));
  EXPECT_STREQ(out, "");
}

TEST_F(Registry, TheInstalledRecordOpensOnlyTheSubkeysItWrites) {
  OpenInstalledKey();
  RecordInstalled(Files, "ExTest.exe", "C:\\Product\\ExTest.exe");
  RecordInstalled(Directories, "Target", "C:\\Product\\");
  std::string installed = KeyPath() + "\\Installed";
  EXPECT_EQ(ReadValue(installed + "\\Files", "ExTest.exe"), "C:\\Product\\ExTest.exe");
  EXPECT_EQ(ReadValue(installed + "\\Directories", "Target"), "C:\\Product\\");
  // The handles stay open in the context after the first write. The three subkeys checked next do
  // not exist yet, because a subkey is created by the first record that goes into it.
  EXPECT_NE(context.installedSubkeys[Files], nullptr);
  EXPECT_NE(context.installedSubkeys[Directories], nullptr);
  for (const char* unused : {"Services", "Values", "Keys"}) {
    EXPECT_FALSE(KeyExists(installed + "\\" + unused)) << unused;
  }
  RecordInstalled(Services, "QXSVC", "QXSVC");
  RecordInstalled(Values, "Run.prog", "Software\\Run\\prog");
  RecordInstalled(Keys, "Uninstall", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ExTest");
  EXPECT_EQ(ReadValue(installed + "\\Services", "QXSVC"), "QXSVC");
  EXPECT_EQ(ReadValue(installed + "\\Values", "Run.prog"), "Software\\Run\\prog");
  EXPECT_EQ(ReadValue(installed + "\\Keys", "Uninstall"), "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ExTest");
}

TEST_F(Registry, WritingTwiceReplacesAndNeverDuplicates) {
  OpenInstalledKey();
  std::string files = KeyPath() + "\\Installed\\Files";
  RecordInstalled(Files, "ExTest.exe", "C:\\First\\ExTest.exe");
  RecordInstalled(Files, "Icon", "C:\\Desktop\\Extraction Test.lnk");
  // A second install: the subkeys are opened again, as the install sequence resets them.
  TearDown();
  OpenInstalledKey();
  RecordInstalled(Files, "ExTest.exe", "C:\\Second\\ExTest.exe");
  RecordInstalled(Files, "Icon", "C:\\Desktop\\Extraction Test.lnk");
  // Four writes used two names, so two values remain, and the changed path is the second one.
  EXPECT_EQ(ValueCount(files), 2);
  EXPECT_EQ(ReadValue(files, "ExTest.exe"), "C:\\Second\\ExTest.exe");
}

TEST_F(Registry, ASubkeyThatCouldNotOpenIsTriedAgain) {
  // No Installed key yet: the write goes nowhere and the subkey stays null.
  RecordInstalled(Files, "early.txt", "C:\\early.txt");
  EXPECT_EQ(context.installedSubkeys[Files], nullptr);
  // The failed attempt left null in the slot, so the next record opens the subkey afresh. The
  // early record is not kept for later: only "late.txt" appears.
  OpenInstalledKey();
  RecordInstalled(Files, "late.txt", "C:\\late.txt");
  std::string files = KeyPath() + "\\Installed\\Files";
  EXPECT_EQ(ReadValue(files, "late.txt"), "C:\\late.txt");
  EXPECT_EQ(ReadValue(files, "early.txt"), std::nullopt);
}

TEST_F(Registry, CreateRegistryKeyOpensAnExistingKey) {
  HKEY first = nullptr, second = nullptr;
  EXPECT_EQ(CreateRegistryKey(HKEY_LOCAL_MACHINE, KeyPath().c_str(), first), ERROR_SUCCESS);
  RegSetValueExA(first, "Location", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\Kept\\"), 9);
  EXPECT_EQ(CreateRegistryKey(HKEY_LOCAL_MACHINE, KeyPath().c_str(), second), ERROR_SUCCESS);
  RegCloseKey(first);
  RegCloseKey(second);
  EXPECT_EQ(ReadValue(KeyPath(), "Location"), "C:\\Kept\\");
  // Starts as a value that is not null, so the null afterwards proves that a failed call resets
  // the caller's handle.
  HKEY failed = reinterpret_cast<HKEY>(1);
  EXPECT_NE(CreateRegistryKey(nullptr, "Nowhere", failed), ERROR_SUCCESS);
  EXPECT_EQ(failed, nullptr);
}

}  // namespace

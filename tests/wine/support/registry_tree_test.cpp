// The one deletion of a key tree, on the real registry: the whole tree goes; a kept key stays
// with the keys above it; a registry link stays, and where it leads is untouched; keys deeper
// than the bound stay.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/registry_tree.h"
#include "support/text.h"

namespace {
const std::string kBase = "Software\\QX Registry Tree Test";

// RegCreateKeyExA makes the missing keys above the path as well, so one call builds a whole
// branch. The size 2 counts the letter and its closing zero. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void Make(const std::string& path) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>("v"), 2);
  RegCloseKey(key);
}

// Opens a link as a key of its own; without REG_OPTION_OPEN_LINK the answer would be about the key
// it leads to.
bool Exists(const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

void MakeLink(const std::string& path, const std::string& target) {
  std::wstring wide(path.begin(), path.end());
  std::wstring to = L"\\Registry\\Machine\\" + std::wstring(target.begin(), target.end());
  HKEY link;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                            KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr),
            ERROR_SUCCESS);
  // The target is a native path, in which HKEY_LOCAL_MACHINE is \Registry\Machine, and its size in
  // bytes leaves out the closing zero.
  EXPECT_EQ(RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(to.data()),
                           static_cast<DWORD>(to.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(link);
}

// Deletes through a handle opened on the link itself, so the target is not touched. A link that
// cannot be opened is passed over in silence.
void DeleteLink(const std::string& path) {
  HKEY link;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), REG_OPTION_OPEN_LINK, DELETE, &link) != ERROR_SUCCESS) return;
  auto deleteKey = reinterpret_cast<LONG(WINAPI*)(HKEY)>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey"));
  deleteKey(link);
  RegCloseKey(link);
}

class RegistryTree : public ::testing::Test {
 protected:
  void SetUp() override { InitCaseTable(); }
  void TearDown() override { DeleteKeyTree(HKEY_LOCAL_MACHINE, kBase.c_str()); }
};

TEST_F(RegistryTree, TheWholeTreeGoesExceptTheKeptKeyAndTheKeysAboveIt) {
  const std::string tree = kBase + "\\Tree";
  Make(tree + "\\A\\Deep\\Deeper");
  Make(tree + "\\B");
  Make(tree + "\\Kept\\Below");
  // False means that something of the tree is left. The kept key is given by its full path below
  // the root key, not relative to the tree.
  EXPECT_FALSE(DeleteKeyTree(HKEY_LOCAL_MACHINE, tree.c_str(), (tree + "\\kept").c_str()));  // case ignored
  EXPECT_TRUE(Exists(tree + "\\Kept\\Below"));
  EXPECT_FALSE(Exists(tree + "\\A"));
  EXPECT_FALSE(Exists(tree + "\\B"));
  EXPECT_TRUE(DeleteKeyTree(HKEY_LOCAL_MACHINE, tree.c_str()));
  EXPECT_FALSE(Exists(tree));
  EXPECT_TRUE(DeleteKeyTree(HKEY_LOCAL_MACHINE, tree.c_str()));  // already gone
}

TEST_F(RegistryTree, ALinkStaysAndWhereItLeadsIsUntouched) {
  const std::string tree = kBase + "\\Tree", target = kBase + "\\Target";
  Make(target + "\\Child");
  Make(tree + "\\Own");
  MakeLink(tree + "\\Link", target);
  EXPECT_FALSE(DeleteKeyTree(HKEY_LOCAL_MACHINE, tree.c_str()));
  EXPECT_TRUE(Exists(target + "\\Child"));
  EXPECT_TRUE(Exists(tree + "\\Link"));
  EXPECT_FALSE(Exists(tree + "\\Own"));
  // A link named itself is left as well.
  EXPECT_FALSE(DeleteKeyTree(HKEY_LOCAL_MACHINE, (tree + "\\Link").c_str()));
  EXPECT_TRUE(Exists(target + "\\Child"));
  // DeleteKeyTree leaves links, so without this step TearDown could not remove the link or the
  // keys above it.
  DeleteLink(tree + "\\Link");
}

TEST_F(RegistryTree, KeysDeeperThanTheBoundStay) {
  std::string path = kBase + "\\Tree";
  // The deepest key lies 40 levels below the tree passed in. As a key cannot exist without its
  // parents, finding it afterwards proves that the whole chain stayed.
  for (int level = 0; level < 40; ++level) path += "\\L";
  Make(path);
  EXPECT_FALSE(DeleteKeyTree(HKEY_LOCAL_MACHINE, (kBase + "\\Tree").c_str()));
  EXPECT_TRUE(Exists(path));
}
}  // namespace

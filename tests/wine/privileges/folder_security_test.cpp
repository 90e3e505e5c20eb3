// What the setup accepts as a closed program folder, judged from an owner and a list built
// in memory (Wine keeps of a folder's list only its mode bits), and the data folder's grant
// on real folders and keys: added to what is there, and never on a folder that holds anything.
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "privileges/access_lists.h"
#include "privileges/folder_security.h"
#include "privileges/well_known_sids.h"
#include "privileges_fixture.h"

namespace {

// Owns a SID made from its text form. ConvertStringSidToSidA allocates it for LocalFree, so a
// holder must not be copied, or the same memory would be freed twice. The pointer is good only
// while the holder lives.
struct SidHolder {
  explicit SidHolder(const char* text) { ConvertStringSidToSidA(text, &sid); }
  ~SidHolder() { LocalFree(sid); }
  PSID sid = nullptr;
};

// One entry for MakeAcl. The flags are the inheritance flags: 3 passes the entry on to files and
// folders, and 0x0B adds inherit-only, so the entry does not apply to the folder itself. Type 0 is
// an allowing entry.
struct Allowed {
  const char* sid;
  DWORD mask;
  BYTE flags;
  BYTE type;
};

// An ACL of the entries, in order; a null vector stands for no list at all.
std::vector<BYTE> MakeAcl(const std::vector<Allowed>& entries) {
  // The vector owns the list, so it must outlive each PACL taken from its data. All entries
  // together must fit in the 1024 bytes.
  std::vector<BYTE> acl(1024);
  InitializeAcl(reinterpret_cast<PACL>(acl.data()), acl.size(), ACL_REVISION);
  for (const Allowed& e : entries) {
    // Adding an entry copies the SID into the list, so the holder may go at the end of each turn.
    SidHolder sid(e.sid);
    auto* list = reinterpret_cast<PACL>(acl.data());
    if (e.type == ACCESS_DENIED_ACE_TYPE)
      AddAccessDeniedAceEx(list, ACL_REVISION, e.flags, e.mask, sid.sid);
    else
      AddAccessAllowedAceEx(list, ACL_REVISION, e.flags, e.mask, sid.sid);
  }
  return acl;
}

using FolderSecurityTest = PrivilegesTest;

// Each case pairs an owner with a list and asks SecurityClosedToUsers for the verdict. An
// untrusted owner is enough to make a folder open, and so is a single right to write, delete,
// change the list or add folders given to an ordinary group. Read and execute for Users leaves it
// closed.
TEST_F(FolderSecurityTest, AFolderCountsAsClosedOnlyWhenNoOrdinaryUserMayChangeIt) {
  // Differs from the "another user" case only in the last number, 1001 against 1002, so the whole
  // SID has to be compared, not just its domain part.
  const char* self = "S-1-5-21-1-2-3-1001";
  const DWORD readExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
  const Allowed admins = {"S-1-5-32-544", FILE_ALL_ACCESS, 3, 0}, system = {"S-1-5-18", FILE_ALL_ACCESS, 3, 0};
  const struct {
    const char* what;
    const char* owner;
    std::vector<Allowed> entries;
    bool closed;
  } cases[] = {
      {"as the programs folder gives it", "S-1-5-32-544", {admins, system, {"S-1-5-32-545", readExecute, 3, 0}}, true},
      {"owned by the system", "S-1-5-18", {admins, system}, true},
      {"owned by the account the setup runs under", self, {admins, {self, FILE_ALL_ACCESS, 0, 0}}, true},
      {"owned by TrustedInstaller", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", {admins}, true},
      {"owned by another user", "S-1-5-21-1-2-3-1002", {admins}, false},
      {"owned by Users", "S-1-5-32-545", {admins}, false},
      {"Everyone may write", "S-1-5-32-544", {admins, {"S-1-1-0", FILE_GENERIC_WRITE, 3, 0}}, false},
      {"Authenticated Users may modify", "S-1-5-32-544", {admins, {"S-1-5-11", FILE_GENERIC_WRITE | DELETE, 3, 0}},
       false},
      {"Users may delete it", "S-1-5-32-544", {admins, {"S-1-5-32-545", DELETE, 0, 0}}, false},
      {"Users may change its list", "S-1-5-32-544", {admins, {"S-1-5-32-545", WRITE_DAC, 0, 0}}, false},
      {"Users may add folders", "S-1-5-32-544", {admins, {"S-1-5-32-545", FILE_ADD_SUBDIRECTORY, 0, 0}}, false},
      {"Everyone has generic all", "S-1-5-32-544", {admins, {"S-1-1-0", GENERIC_ALL, 0, 0}}, false},
      {"CREATOR OWNER passed on only", "S-1-5-32-544", {admins, {"S-1-3-0", GENERIC_ALL, 0x0B, 0}}, true},
      {"Everyone denied, not allowed", "S-1-5-32-544", {{"S-1-1-0", FILE_ALL_ACCESS, 0, ACCESS_DENIED_ACE_TYPE}, admins},
       true},
  };
  // Passed in every case as the account the setup runs under, so that owner is accepted in the
  // third case while 1002 is not.
  SidHolder selfSid(self);
  for (const auto& c : cases) {
    SidHolder owner(c.owner);
    std::vector<BYTE> acl = MakeAcl(c.entries);
    EXPECT_EQ(SecurityClosedToUsers(owner.sid, reinterpret_cast<PACL>(acl.data()), selfSid.sid), c.closed) << c.what;
  }
  // Even with a trusted owner, a null list must count as open: Windows takes it as full access for
  // everyone, unlike an empty list, which allows nobody.
  SidHolder admin("S-1-5-32-544");
  EXPECT_FALSE(SecurityClosedToUsers(admin.sid, nullptr, selfSid.sid)) << "no list: everyone may do everything";
}

// Wine keeps a key's list as it is set: the grant is seen to add its entry to the key's own.
TEST_F(FolderSecurityTest, TheGrantAddsItsEntryToTheEntriesThereBefore) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\qx-grant-test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  std::vector<BYTE> before = MakeAcl({{"S-1-5-32-544", KEY_ALL_ACCESS, 0, 0}, {"S-1-5-32-545", KEY_READ, 0, 0}});
  ASSERT_EQ(SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            reinterpret_cast<PACL>(before.data()), nullptr),
            ERROR_SUCCESS);
  EXPECT_TRUE(AddEveryoneEntry(key, SE_REGISTRY_KEY, kModifyAccess));
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor),
            ERROR_SUCCESS);
  std::vector<std::string> sids;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace;
    GetAce(dacl, i, reinterpret_cast<void**>(&ace));
    char* text;
    ConvertSidToStringSidA(&ace->SidStart, &text);
    sids.push_back(text);
    LocalFree(text);
  }
  LocalFree(descriptor);
  RegCloseKey(key);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\qx-grant-test");
  EXPECT_EQ(sids, (std::vector<std::string>{"S-1-5-32-544", "S-1-5-32-545", "S-1-1-0"}));
}

// Looks for an allowing entry for Everyone that includes FILE_WRITE_DATA. Denying entries and
// other groups are not weighed, and a path whose list cannot be read gives false, so a false
// result means something only for a folder known to exist.
bool EveryoneMayWrite(const char* path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return false;
  bool mayWrite = false;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace;
    GetAce(dacl, i, reinterpret_cast<void**>(&ace));
    SidHolder everyone("S-1-1-0");
    if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && EqualSid(&ace->SidStart, everyone.sid) &&
        (ace->Mask & FILE_WRITE_DATA))
      mayWrite = true;
  }
  // Frees the list along with it, since dacl points into the descriptor.
  LocalFree(descriptor);
  return mayWrite;
}

TEST_F(FolderSecurityTest, ADataFolderThatHoldsAnythingIsNotGranted) {
  const char* held = "C:\\qx-data-held";
  const char* empty = "C:\\qx-data-empty\\";
  ASSERT_TRUE(CreateDirectoryA(held, nullptr));
  ASSERT_TRUE(CreateDirectoryA(empty, nullptr));
  HANDLE file = CreateFileA("C:\\qx-data-held\\link-or-not.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  GrantDataFolder(held, kModifyAccess);
  GrantDataFolder(empty, kModifyAccess);
  EXPECT_FALSE(EveryoneMayWrite(held));
  EXPECT_TRUE(EveryoneMayWrite(empty));
}

// The order of the calls matters: the first must find no folder and make it, and the second, on
// the same path, must report Existed.
TEST_F(FolderSecurityTest, AProgramFolderIsMadeClosed) {
  const char* folder = "C:\\qx-made-closed";
  EXPECT_EQ(CreateProtectedFolder(folder), FolderCreation::Created);
  EXPECT_FALSE(EveryoneMayWrite(folder));
  // Here the verdict comes from the real folder's owner and list, not from one built in memory.
  EXPECT_TRUE(FolderClosedToUsers(folder));
  EXPECT_EQ(CreateProtectedFolder(folder), FolderCreation::Existed);
  // Only the last folder of a path is made; with its parent missing the call fails.
  EXPECT_EQ(CreateProtectedFolder("C:\\qx-missing-parent\\inner"), FolderCreation::Failed);
}

}  // namespace

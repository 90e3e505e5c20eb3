// The access grants: the ACLs they build, entry by entry, and what they do to real folders.
// Wine keeps a folder's DACL only as its Unix mode bits, so on real folders the test can see
// whether Everyone may write, nothing finer; the entries themselves are examined in memory.
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "privileges/access.h"
#include "privileges/access_lists.h"
#include "privileges/folder_security.h"
#include "privileges/well_known_sids.h"
#include "privileges_fixture.h"
#include "support/text.h"
#include "support/windows_support.h"

namespace {

// Gives a SID its "S-1-..." text so that the tests can compare and print it. The system allocates
// that text and the caller must release it with LocalFree, so it is copied first. A SID that
// cannot be converted gives "?", which matches no expected SID and so fails the comparison.
std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string result = text;
  LocalFree(text);
  return result;
}

// One ACE copied out by value, with its SID as text, so that it stays usable after the ACL or the
// descriptor around it has been freed.
struct Entry {
  BYTE type, flags;
  WORD size;
  DWORD mask;
  std::string sid;
};

// Reads the ACL by index, so the result keeps the order of the entries. The size information
// starts zeroed: if it cannot be read, the count stays 0 and the list comes back empty, which the
// size checks in the tests then report.
std::vector<Entry> Entries(PACL acl) {
  std::vector<Entry> entries;
  ACL_SIZE_INFORMATION info = {};
  GetAclInformation(acl, &info, sizeof info, AclSizeInformation);
  for (DWORD i = 0; i < info.AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(acl, i, reinterpret_cast<void**>(&ace))) break;
    // SidStart is only the first DWORD of the SID, which lies inline at the end of the ACE; its
    // address is therefore the address of the whole SID.
    entries.push_back({ace->Header.AceType, ace->Header.AceFlags, ace->Header.AceSize, ace->Mask,
                       SidText(&ace->SidStart)});
  }
  return entries;
}

using AccessTest = PrivilegesTest;

TEST_F(AccessTest, DataDirectoryAclIsOneInheritedModifyEntryForEveryone) {
  PACL acl = BuildEveryoneAcl(kModifyAccess);
  ASSERT_NE(acl, nullptr);
  EXPECT_EQ(acl->AclRevision, ACL_REVISION);
  // 8 bytes of ACL header and one ACE of 20, with no slack behind it. The ACE is 4 bytes of
  // header, 4 of mask and a 12-byte SID: 8 fixed bytes plus 4 for its single sub-authority.
  EXPECT_EQ(acl->AclSize, 28);
  std::vector<Entry> entries = Entries(acl);
  ASSERT_EQ(entries.size(), 1u);
  const Entry& e = entries[0];
  EXPECT_EQ(e.type, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(e.flags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  EXPECT_EQ(e.size, 20);
  EXPECT_EQ(e.sid, "S-1-1-0");
  // 0x130000 is DELETE, READ_CONTROL and SYNCHRONIZE; 0x1BF is every file-specific right (0x1FF)
  // except FILE_DELETE_CHILD (0x40). The checks below name the rights that matter, so a changed
  // mask also tells which of them was lost.
  EXPECT_EQ(e.mask, 0x1301BFu);
  for (DWORD right : {DWORD(FILE_READ_DATA), DWORD(FILE_WRITE_DATA), DWORD(FILE_APPEND_DATA), DWORD(FILE_EXECUTE), DWORD(DELETE)})
    EXPECT_EQ(e.mask & right, right) << std::hex << right;
  EXPECT_EQ(e.mask & (WRITE_DAC | WRITE_OWNER), 0u);
  FreeMem(acl);
}

TEST_F(AccessTest, ProgramDirectoryAclGivesAdministratorsAndSystemFullControlAndUsersReadAndExecute) {
  PACL acl = BuildProgramDirectoryAcl();
  ASSERT_NE(acl, nullptr);
  // The ACL header, then one ACE for each SID. The two S-1-5-32 SIDs have two sub-authorities,
  // which makes them 16 bytes long and their ACEs 24; S-1-5-18 has one, hence 20. Together that is
  // 76.
  EXPECT_EQ(acl->AclSize, 8 + 24 + 20 + 24);
  std::vector<Entry> entries = Entries(acl);
  ASSERT_EQ(entries.size(), 3u);
  struct Expected {
    const char* sid;
    WORD size;
    DWORD mask;
  } expected[] = {{"S-1-5-32-544", 24, FILE_ALL_ACCESS}, {"S-1-5-18", 20, FILE_ALL_ACCESS},
                  {"S-1-5-32-545", 24, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE}};
  // Entries are compared by position, so a change in the order in which the ACL is built fails
  // here even if the same three grants are present.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].sid);
    EXPECT_EQ(entries[i].type, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(entries[i].flags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ(entries[i].sid, expected[i].sid);
    EXPECT_EQ(entries[i].size, expected[i].size);
    EXPECT_EQ(entries[i].mask, expected[i].mask);
  }
  EXPECT_EQ(entries[2].mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER), 0u);
  FreeMem(acl);
}

// Whether the DACL the system reports for path lets Everyone write into it.
bool EveryoneMayWrite(const std::string& path) {
  // The DACL pointer returned by the system points into the descriptor. Only the descriptor is
  // freed, and only after the entries have been copied out of it. A path whose security cannot be
  // read answers false.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return false;
  bool mayWrite = !dacl;  // no DACL: everyone may do anything
  // Only allow entries for Everyone itself are looked at; grants to other groups do not count. The
  // generic bits are tested next to FILE_WRITE_DATA because an entry may carry a generic right
  // that has not been mapped to file rights.
  for (const Entry& e : dacl ? Entries(dacl) : std::vector<Entry>{})
    if (e.type == ACCESS_ALLOWED_ACE_TYPE && e.sid == "S-1-1-0" && (e.mask & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL)))
      mayWrite = true;
  LocalFree(descriptor);
  return mayWrite;
}

// Tries a real creation instead of reading an ACL. CREATE_NEW fails on a file that already exists,
// so true means that this call made it. The empty file stays behind, and Plant uses that to make
// its files.
bool CanCreateFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

TEST_F(AccessTest, OnRealFoldersEveryoneMayWriteInDataDirButNotInProgramDir) {
  const std::string root = "C:\\qx-access", programDir = root + "\\Program", dataDir = root + "\\Data";
  ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(programDir.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(dataDir.c_str(), nullptr));
  ASSERT_FALSE(EveryoneMayWrite(dataDir));  // a new folder starts closed to others

  // As the install does it: the program directory is the current directory by then.
  ASSERT_TRUE(SetCurrentDirectoryA(programDir.c_str()));
  ProtectProgramDirectory(programDir.c_str());
  GrantDataFolder(dataDir.c_str(), kModifyAccess);

  EXPECT_TRUE(EveryoneMayWrite(dataDir));
  EXPECT_FALSE(EveryoneMayWrite(programDir));
  // The setup itself still writes the product's files into both.
  EXPECT_TRUE(CanCreateFile(programDir + "\\service.exe"));
  EXPECT_TRUE(CanCreateFile(dataDir + "\\created-afterwards.dat"));
  SetCurrentDirectoryA("C:\\");
}

// Content gets the same three SIDs in the same order as the program folder, but marked as
// inherited. For a folder the flags are 0x10 | 0x1 | 0x2 = 0x13, so that the entries pass on to
// what is below it; a file has nothing below it and gets 0x10 alone.
TEST_F(AccessTest, WhatIsInsideTheProgramDirectoryGetsTheEntriesMarkedInherited) {
  for (bool isFolder : {true, false}) {
    SCOPED_TRACE(isFolder ? "folder" : "file");
    PACL acl = BuildProgramContentAcl(isFolder);
    ASSERT_NE(acl, nullptr);
    std::vector<Entry> entries = Entries(acl);
    ASSERT_EQ(entries.size(), 3u);
    const char* sids[] = {"S-1-5-32-544", "S-1-5-18", "S-1-5-32-545"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(entries[i].sid, sids[i]);
      EXPECT_EQ(entries[i].flags, INHERITED_ACE | (isFolder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0));
    }
    FreeMem(acl);
  }
}

// The constant SIDs are the ones the system builds from the same authority and sub-authorities.
TEST(WellKnownSids, AreTheSidsTheSystemBuilds) {
  // The text and the numeric parts describe the same SID in two ways, so each constant is checked
  // against both. When count is 1, second is not part of the SID and stays 0.
  struct Case {
    const WellKnownSid& sid;
    const char* text;
    SID_IDENTIFIER_AUTHORITY authority;
    BYTE count;
    DWORD first, second;
  } cases[] = {
      {kAdministratorsSid, "S-1-5-32-544", SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS},
      {kLocalSystemSid, "S-1-5-18", SECURITY_NT_AUTHORITY, 1, SECURITY_LOCAL_SYSTEM_RID, 0},
      {kUsersSid, "S-1-5-32-545", SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS},
      {kEveryoneSid, "S-1-1-0", SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    PSID built = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&c.authority, c.count, c.first, c.second, 0, 0, 0, 0, 0, 0, &built));
    EXPECT_TRUE(IsValidSid(AsSid(c.sid)));
    EXPECT_TRUE(EqualSid(AsSid(c.sid), built));
    // EqualSid does not show whether SidLength agrees with the system. The length is 8 + 4 *
    // count: 16 for Administrators and Users, 12 for LocalSystem and Everyone.
    EXPECT_EQ(static_cast<DWORD>(SidLength(c.sid)), GetLengthSid(built));
    EXPECT_EQ(SidText(AsSid(c.sid)), c.text);
    FreeSid(built);
  }
}

// The ACL as the system's own functions make it, one entry added at a time to a list of the
// exact size, from SIDs the system allocates.
std::vector<BYTE> AclBuiltEntryByEntry(const std::vector<std::pair<const char*, DWORD>>& grants, BYTE flags) {
  // The SIDs are converted in a first pass because the ACL must be allocated at its final size
  // before any entry goes in. They are kept until the second pass has copied them, and freed there
  // one by one.
  std::vector<PSID> sids;
  DWORD size = sizeof(ACL);
  for (const auto& grant : grants) {
    PSID sid = nullptr;
    ConvertStringSidToSidA(grant.first, &sid);
    sids.push_back(sid);
    // 8 is the ACE header and the mask, the part before SidStart. sizeof(ACCESS_ALLOWED_ACE) would
    // count the first DWORD of the SID twice. For Everyone alone the sum is 8 + 8 + 12 = 28.
    size += 8 + GetLengthSid(sid);
  }
  std::vector<BYTE> acl(size);
  InitializeAcl(reinterpret_cast<PACL>(acl.data()), size, ACL_REVISION);
  for (size_t i = 0; i < grants.size(); ++i) {
    std::vector<BYTE> entry(8 + GetLengthSid(sids[i]));
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry.data());
    ace->Header = {ACCESS_ALLOWED_ACE_TYPE, flags, static_cast<WORD>(entry.size())};
    ace->Mask = grants[i].second;
    CopySid(GetLengthSid(sids[i]), &ace->SidStart, sids[i]);
    // MAXDWORD as the index appends at the end, so the entries stand in the order of grants. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(AddAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION, MAXDWORD, entry.data(), entry.size()));
    LocalFree(sids[i]);
  }
  return acl;
}

// Takes over the ACL: it is copied and freed here, so the caller must not use it again. A null ACL
// gives an empty vector, which can equal none of the expected ones, as they hold at least a
// header.
std::vector<BYTE> Bytes(PACL acl) {
  std::vector<BYTE> bytes;
  if (acl) bytes.assign(reinterpret_cast<BYTE*>(acl), reinterpret_cast<BYTE*>(acl) + acl->AclSize);
  FreeMem(acl);
  return bytes;
}

// Comparing the raw bytes also covers what the entry checks above do not look at, such as the ACL
// header's count and reserved fields. A different order, size or flag shows up here as well.
TEST_F(AccessTest, EveryAclIsByteForByteTheOneBuiltEntryByEntry) {
  const BYTE below = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  const std::vector<std::pair<const char*, DWORD>> program = {
      {"S-1-5-32-544", FILE_ALL_ACCESS}, {"S-1-5-18", FILE_ALL_ACCESS}, {"S-1-5-32-545", kReadAndExecute}};
  EXPECT_EQ(Bytes(BuildEveryoneAcl(kModifyAccess)), AclBuiltEntryByEntry({{"S-1-1-0", kModifyAccess}}, below));
  EXPECT_EQ(Bytes(BuildEveryoneAcl(kFullControl)), AclBuiltEntryByEntry({{"S-1-1-0", kFullControl}}, below));
  EXPECT_EQ(Bytes(BuildProgramDirectoryAcl()), AclBuiltEntryByEntry(program, below));
  EXPECT_EQ(Bytes(BuildProgramContentAcl(true)), AclBuiltEntryByEntry(program, INHERITED_ACE | below));
  EXPECT_EQ(Bytes(BuildProgramContentAcl(false)), AclBuiltEntryByEntry(program, INHERITED_ACE));
}

void Plant(const std::string& path, bool isFolder) {
  if (isFolder)
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
  else
    ASSERT_TRUE(CanCreateFile(path)) << path;
  HANDLE object = CreateFileA(path.c_str(), WRITE_DAC | READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(object, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(AddEveryoneEntry(object, SE_FILE_OBJECT, kFullControl));
  CloseHandle(object);
  ASSERT_TRUE(EveryoneMayWrite(path)) << path;
}

TEST_F(AccessTest, APlantedProgramDirectoryIsClosedDownToItsLastFileButTheDataFolderInItStaysOpen) {
  InitCaseTable();  // the data folder is told by its name, case ignored
  const std::string programDir = "C:\\qx-planted", dataDir = programDir + "\\Data";
  Plant(programDir, true);
  Plant(programDir + "\\QXTARVR.EXE", false);
  Plant(programDir + "\\sub", true);
  Plant(programDir + "\\sub\\deeper", true);
  Plant(programDir + "\\sub\\deeper\\inner.dll", false);
  Plant(dataDir, true);
  Plant(dataDir + "\\notes.txt", false);

  // The second argument names the folder to leave as it is, together with its contents. Both paths
  // end in a backslash here, while the earlier test passes the program folder without one.
  EXPECT_TRUE(ProtectProgramDirectory((programDir + "\\").c_str(), (dataDir + "\\").c_str()));
  for (const char* closed : {"", "\\QXTARVR.EXE", "\\sub", "\\sub\\deeper", "\\sub\\deeper\\inner.dll"})
    EXPECT_FALSE(EveryoneMayWrite(programDir + closed)) << closed;
  EXPECT_TRUE(EveryoneMayWrite(dataDir));
  EXPECT_TRUE(EveryoneMayWrite(dataDir + "\\notes.txt"));

  // The same tree once more: with no folder to spare, the data folder and its file, still open
  // after the first call, must now be closed too.
  EXPECT_TRUE(ProtectProgramDirectory((programDir + "\\").c_str()));  // without a data folder to keep
  EXPECT_FALSE(EveryoneMayWrite(dataDir));
  EXPECT_FALSE(EveryoneMayWrite(dataDir + "\\notes.txt"));
}

// Whether the process's token holds the privilege, and whether it is enabled.
struct PrivilegeState {
  bool held, enabled;
};
// Looks the name up as a LUID, since a token lists its privileges by LUID, and searches the token
// for it. Anything that fails on the way leaves both answers false, the same as a privilege that
// is not held.
PrivilegeState ProcessPrivilege(const char* name) {
  PrivilegeState state = {false, false};
  HANDLE token = nullptr;
  LUID luid = {};
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) || !LookupPrivilegeValueA(nullptr, name, &luid))
    return state;
  std::vector<BYTE> buffer(4096);
  DWORD size = 0;
  if (GetTokenInformation(token, TokenPrivileges, buffer.data(), buffer.size(), &size)) {
    auto* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& p = privileges->Privileges[i];
      if (p.Luid.LowPart == luid.LowPart && p.Luid.HighPart == luid.HighPart)
        state = {true, (p.Attributes & SE_PRIVILEGE_ENABLED) != 0};
    }
  }
  CloseHandle(token);
  return state;
}

// Attributes of 0 disable a privilege but leave it in the token, so it can be enabled again.
// AdjustTokenPrivileges reports success even for a privilege the token lacks, so callers check the
// result with ProcessPrivilege.
void SetProcessPrivilege(const char* name, bool enabled) {
  HANDLE token = nullptr;
  TOKEN_PRIVILEGES privileges = {1, {{{0, 0}, enabled ? DWORD(SE_PRIVILEGE_ENABLED) : 0}}};
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
  if (LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid))
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  CloseHandle(token);
}

// An administrator may take over whatever a user planted: closing the program folder enables
// both the restore and the take-ownership privileges of the token in force.
TEST_F(AccessTest, ClosingTheProgramFolderEnablesRestoreAndTakeOwnership) {
  const char* names[] = {SE_RESTORE_NAME, SE_TAKE_OWNERSHIP_NAME};
  for (const char* name : names) {
    ASSERT_TRUE(ProcessPrivilege(name).held) << name;
    // Both privileges are switched off first; otherwise one that was enabled from the start would
    // pass the final check untouched.
    SetProcessPrivilege(name, false);
    ASSERT_FALSE(ProcessPrivilege(name).enabled) << name;
  }
  const std::string programDir = "C:\\qx-privileges";
  ASSERT_TRUE(CreateDirectoryA(programDir.c_str(), nullptr));
  EXPECT_TRUE(ProtectProgramDirectory((programDir + "\\").c_str()));
  for (const char* name : names) EXPECT_TRUE(ProcessPrivilege(name).enabled) << name;
}

TEST_F(AccessTest, APathThatDoesNotExistIsLeftAlone) {
  const char* missing = "C:\\qx-missing\\Data";
  GrantDataFolder(missing, kModifyAccess);
  ProtectProgramDirectory(missing);
  EXPECT_EQ(GetFileAttributesA(missing), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA("C:\\qx-missing"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(AccessTest, WithoutTheSecurityFunctionsNothingIsTouched) {
  const std::string dataDir = "C:\\qx-untouched";
  ASSERT_TRUE(CreateDirectoryA(dataDir.c_str(), nullptr));
  securityFunctionsAvailable = false;
  EXPECT_EQ(BuildEveryoneAcl(kModifyAccess), nullptr);
  GrantDataFolder(dataDir.c_str(), kModifyAccess);
  securityFunctionsAvailable = true;
  EXPECT_FALSE(EveryoneMayWrite(dataDir));
}

}  // namespace

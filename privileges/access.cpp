#include "privileges/access.h"

#include "privileges/security_functions.h"
#include "support/windows_support.h"

namespace {
constexpr DWORD kAppendAtEnd = 65535;  // AddAce's index after any entry already present
constexpr BYTE kInheritedBelow = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// One access-allowed entry of an ACL: a well-known SID of up to two sub-authorities and its rights.
struct Grant {
  SID_IDENTIFIER_AUTHORITY authority;
  BYTE subAuthorityCount;
  DWORD subAuthority[2];
  DWORD accessMask;
};

constexpr Grant kProgramDirectoryGrants[] = {
    {SECURITY_NT_AUTHORITY, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}, kFullControl},
    {SECURITY_NT_AUTHORITY, 1, {SECURITY_LOCAL_SYSTEM_RID, 0}, kFullControl},
    {SECURITY_NT_AUTHORITY, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}, kReadAndExecute},
};
constexpr int kMaxGrants = sizeof kProgramDirectoryGrants / sizeof kProgramDirectoryGrants[0];

// Header and mask, then the SID, rounded up to whole 32-bit words.
uint16_t EntrySize(PSID sid) {
  uint16_t size = static_cast<uint16_t>(securityFunctions.GetLengthSid(sid) + 8);
  while (size % 4) ++size;
  return size;
}

// Appends an access-allowed entry for sid, inherited by the files and folders below.
bool AppendInheritedEntry(PACL acl, PSID sid, DWORD accessMask) {
  const SecurityFunctions& f = securityFunctions;
  uint16_t size = EntrySize(sid);
  auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(GetMem(size));
  if (!entry) return false;
  entry->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
  entry->Header.AceFlags = kInheritedBelow;
  entry->Header.AceSize = size;
  entry->Mask = accessMask;
  f.CopySid(f.GetLengthSid(sid), &entry->SidStart, sid);
  bool added = f.AddAce(acl, ACL_REVISION, kAppendAtEnd, entry, size);
  FreeMem(entry);
  return added;
}

// An ACL holding one inherited entry per grant, in order; null when any step fails.
PACL BuildInheritedAcl(const Grant* grants, int count) {
  const SecurityFunctions& f = securityFunctions;
  if (!securityFunctionsAvailable || count > kMaxGrants) return nullptr;
  PSID sids[kMaxGrants] = {};
  int32_t aclSize = sizeof(ACL);
  bool built = true;
  for (int i = 0; i < count && built; ++i) {
    const Grant& g = grants[i];
    SID_IDENTIFIER_AUTHORITY authority = g.authority;
    built = f.AllocateAndInitializeSid(&authority, g.subAuthorityCount, g.subAuthority[0], g.subAuthority[1], 0, 0, 0,
                                       0, 0, 0, &sids[i]);
    if (built) aclSize += EntrySize(sids[i]);
  }
  auto* acl = built ? static_cast<PACL>(GetMem(aclSize)) : nullptr;
  built = acl && f.InitializeAcl(acl, aclSize, ACL_REVISION);
  for (int i = 0; i < count && built; ++i) built = AppendInheritedEntry(acl, sids[i], grants[i].accessMask);
  for (PSID sid : sids)
    if (sid) f.FreeSid(sid);
  if (built) return acl;
  FreeMem(acl);
  return nullptr;
}

HANDLE OpenDirectoryForSecurity(const char* path) {
  // READ_CONTROL too: some systems refuse SetSecurityInfo on a handle without it.
  return CreateFileA(path, WRITE_DAC | WRITE_OWNER | READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}
}  // namespace

PACL BuildEveryoneAcl(DWORD accessMask) {
  const Grant everyone = {SECURITY_WORLD_SID_AUTHORITY, 1, {SECURITY_WORLD_RID, 0}, accessMask};
  return BuildInheritedAcl(&everyone, 1);
}

PACL BuildProgramDirectoryAcl() { return BuildInheritedAcl(kProgramDirectoryGrants, kMaxGrants); }

void GrantEveryoneAccess(HANDLE handle, SE_OBJECT_TYPE objectType, DWORD accessMask) {
  PACL acl = BuildEveryoneAcl(accessMask);
  if (!acl) return;
  securityFunctions.SetSecurityInfo(handle, objectType, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
  FreeMem(acl);
}

void GrantDataDirectoryAccess(const char* path) {
  if (!securityFunctionsAvailable) return;
  HANDLE directory = OpenDirectoryForSecurity(path);
  if (directory == INVALID_HANDLE_VALUE) return;
  GrantEveryoneAccess(directory, SE_FILE_OBJECT, kModifyAccess);
  CloseHandle(directory);
}

void ProtectProgramDirectory(const char* path) {
  if (!securityFunctionsAvailable) return;
  HANDLE directory = OpenDirectoryForSecurity(path);
  if (directory == INVALID_HANDLE_VALUE) return;
  // Protected: nothing inherited from the folder it was created in (a drive root, a user's
  // own folder) lets an ordinary user replace the programs in it.
  if (PACL acl = BuildProgramDirectoryAcl()) {
    securityFunctions.SetSecurityInfo(directory, SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, acl, nullptr);
    FreeMem(acl);
  }
  CloseHandle(directory);
}

#include "privileges/access.h"

#include "privileges/folder_security.h"
#include "privileges/security_functions.h"
#include "privileges/well_known_sids.h"
#include "support/path_links.h"
#include "support/text.h"
#include "support/windows_support.h"

namespace {
constexpr DWORD kAppendAtEnd = 65535;  // AddAce's index after any entry already present
constexpr BYTE kInheritedBelow = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// One access-allowed entry of an ACL: a well-known SID and its rights.
struct Grant {
  const WellKnownSid* sid;
  DWORD accessMask;
};

constexpr Grant kProgramDirectoryGrants[] = {
    {&kAdministratorsSid, kFullControl},
    {&kLocalSystemSid, kFullControl},
    {&kUsersSid, kReadAndExecute},
};
constexpr int kMaxGrants = sizeof kProgramDirectoryGrants / sizeof kProgramDirectoryGrants[0];
constexpr int kMaxEntrySize = 8 + sizeof(WellKnownSid);

// An ACL holding one entry per grant, in order, each with aceFlags; null when any step fails.
// The entries are laid out one after the other (header and mask, then the SID, whose length
// is a whole number of 32-bit words) and added to the list in one call.
PACL BuildAcl(const Grant* grants, int count, BYTE aceFlags) {
  const SecurityFunctions& f = securityFunctions;
  if (!securityFunctionsAvailable || count > kMaxGrants) return nullptr;
  alignas(DWORD) uint8_t entries[kMaxGrants * kMaxEntrySize];
  int32_t entriesSize = 0;
  for (int i = 0; i < count; ++i) {
    const WellKnownSid& sid = *grants[i].sid;
    auto* entry = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entries + entriesSize);
    auto size = static_cast<WORD>(8 + SidLength(sid));
    entry->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
    entry->Header.AceFlags = aceFlags;
    entry->Header.AceSize = size;
    entry->Mask = grants[i].accessMask;
    MemCopy(&entry->SidStart, &sid, SidLength(sid));
    entriesSize += size;
  }
  int32_t aclSize = sizeof(ACL) + entriesSize;
  auto* acl = static_cast<PACL>(GetMem(aclSize));
  if (acl && f.InitializeAcl(acl, aclSize, ACL_REVISION) &&
      f.AddAce(acl, ACL_REVISION, kAppendAtEnd, entries, entriesSize))
    return acl;
  FreeMem(acl);
  return nullptr;
}

// Gives object the owner or the DACL that information names (no group, no SACL).
__attribute__((noinline)) void SetSecurity(HANDLE object, SE_OBJECT_TYPE objectType, SECURITY_INFORMATION information,
                                           PSID owner, PACL dacl) {
  securityFunctions.SetSecurityInfo(object, objectType, information, owner, nullptr, dacl, nullptr);
}

// A file or folder opened to change its owner and DACL, never what a link leads to: the
// link itself then (where the system offers that), which IsLink tells.
__attribute__((noinline)) HANDLE OpenWithoutFollowing(const char* path) {
  // Shared for reading and writing (a folder is still listed), but not for deletion: while
  // the handle is held, the object cannot be renamed or replaced.
  return CreateFileA(path, WRITE_DAC | WRITE_OWNER | READ_CONTROL | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// "." and "..", which a folder's listing names besides what it holds.
bool IsDotEntry(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

bool IsLink(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  return !GetFileInformationByHandle(file, &information) ||
         (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Lets an administrator change the owner and DACL of whatever a user planted, whatever its
// DACL says: restore and take-ownership rights on the token in force (the logged-on
// administrator's, or the process's own).
void EnableOwnershipPrivileges() {
  const SecurityFunctions& f = securityFunctions;
  HANDLE token;
  if (!f.OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, &token) &&
      !f.OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return;
  const char* names[] = {SE_RESTORE_NAME, SE_TAKE_OWNERSHIP_NAME};
  for (const char* name : names) {
    // Set field by field: an initialiser list would be a template in writable data.
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (f.LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid))
      f.AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  }
  CloseHandle(token);
}

// What closes the program folder and everything in it: Administrators as owner, the
// protected list on the folder, and on everything inside only the entries it inherits.
class ProgramFolderProtection {
 public:
  explicit ProgramFolderProtection(const char* keptFolder) : keptFolder_(keptFolder) {}
  ~ProgramFolderProtection() {
    FreeMem(folderAcl);
    FreeMem(innerFolderAcl);
    FreeMem(innerFileAcl);
  }
  bool Prepare() {
    folderAcl = BuildProgramDirectoryAcl();
    innerFolderAcl = BuildProgramContentAcl(true);
    innerFileAcl = BuildProgramContentAcl(false);
    if (!folderAcl || !innerFolderAcl || !innerFileAcl) return false;
    EnableOwnershipPrivileges();
    return true;
  }
  // The owner first: as owner, the administrators may then always set the DACL.
  void Apply(HANDLE object, PACL acl, SECURITY_INFORMATION daclInformation) {
    SetSecurity(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, AsSid(kAdministratorsSid), nullptr);
    SetSecurity(object, SE_FILE_OBJECT, daclInformation, nullptr, acl);
  }
  // Every file and folder below folder (which ends with a backslash), each closed before
  // what is inside it is listed. A link is closed as itself and never followed; one that
  // cannot be opened as itself is left alone.
  void CloseContents(char* folder) {
    int32_t length = StrLen(folder);
    if (!StrAppend(folder, MAX_PATH, "*")) return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(folder, &found);
    folder[length] = 0;
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      if (IsDotEntry(found.cFileName)) continue;
      if (!StrAppend(folder, MAX_PATH, found.cFileName)) continue;
      CloseEntry(folder, found.dwFileAttributes);
      folder[length] = 0;
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }

  PACL folderAcl = nullptr;
  PACL innerFolderAcl = nullptr;
  PACL innerFileAcl = nullptr;

 private:
  void CloseEntry(char* path, DWORD listedAttributes) {
    bool isFolder = listedAttributes & FILE_ATTRIBUTE_DIRECTORY;
    if (isFolder && IsKeptFolder(path)) return;
    HANDLE entry = OpenWithoutFollowing(path);
    if (entry == INVALID_HANDLE_VALUE) return;
    bool listedAsLink = listedAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    bool openedLink = IsLink(entry);
    // Listed as a link but opened as what it leads to (or the other way round): not ours to change.
    if (listedAsLink == openedLink) {
      Apply(entry, isFolder ? innerFolderAcl : innerFileAcl,
            DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION);
      if (isFolder && !openedLink && StrAppend(path, MAX_PATH, "\\")) CloseContents(path);
    }
    CloseHandle(entry);
  }
  // path names a folder; the kept folder ends with a backslash.
  bool IsKeptFolder(char* path) {
    if (!keptFolder_) return false;
    int32_t length = StrLen(path);
    if (!StrAppend(path, MAX_PATH, "\\")) return false;
    bool kept = StrCompareText(path, keptFolder_) == 0;
    path[length] = 0;
    return kept;
  }

  const char* keptFolder_;
};
}  // namespace

PACL BuildEveryoneAcl(DWORD accessMask) {
  const Grant everyone = {&kEveryoneSid, accessMask};
  return BuildAcl(&everyone, 1, kInheritedBelow);
}

PACL BuildProgramDirectoryAcl() { return BuildAcl(kProgramDirectoryGrants, kMaxGrants, kInheritedBelow); }

PACL BuildProgramContentAcl(bool isFolder) {
  return BuildAcl(kProgramDirectoryGrants, kMaxGrants, INHERITED_ACE | (isFolder ? kInheritedBelow : 0));
}

void GrantEveryoneAccess(HANDLE handle, SE_OBJECT_TYPE objectType, DWORD accessMask) {
  AddEveryoneEntry(handle, objectType, accessMask);
}

void GrantDataDirectoryAccess(const char* path) { GrantDataFolder(path, kModifyAccess); }

bool ProtectProgramDirectory(const char* path, const char* dataDir) {
  if (!securityFunctionsAvailable) return true;
  ProgramFolderProtection protection(dataDir);
  if (!protection.Prepare()) return true;  // nothing could be built: left as it is
  HANDLE directory = OpenWithoutFollowing(path);
  if (directory == INVALID_HANDLE_VALUE) return true;
  // Looked at again while the handle is held: a folder on the way swapped for a link
  // since the folders were settled shows now.
  if (IsLink(directory) || PathPassesThroughLink(path)) {
    CloseHandle(directory);
    return false;
  }
  // Protected: nothing inherited from the folder it was created in (a drive root, a user's
  // own folder) lets an ordinary user replace the programs in it.
  protection.Apply(directory, protection.folderAcl, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION);
  // Held open, without shared deletion, while everything inside is closed too: the folder
  // cannot be renamed away meanwhile.
  char tree[MAX_PATH];
  tree[0] = 0;
  if (StrAppend(tree, sizeof tree, path)) {
    AddBackslash(tree);
    protection.CloseContents(tree);
  }
  CloseHandle(directory);
  return true;
}

#include "privileges/folder_security.h"

#include <aclapi.h>

#include "privileges/access_lists.h"
#include "privileges/security_functions.h"
#include "privileges/well_known_sids.h"
#include "support/function_lookup.h"
#include "support/path_links.h"
#include "support/text.h"
#include "support/windows_support.h"

namespace {
// What lets a user change a folder or what it holds: any write, deleting it or its
// entries, and changing its owner or list.
constexpr DWORD kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                  FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                  GENERIC_ALL | MAXIMUM_ALLOWED;
// S-1-5-80-...: the service accounts (TrustedInstaller among them), which only an
// administrator configures.
constexpr BYTE kServiceSubAuthority = 80;

struct ExtraSecurityFunctions {
  decltype(&::GetSecurityInfo) GetSecurityInfo;
  decltype(&::GetTokenInformation) GetTokenInformation;
};

bool LoadExtraFunctions(ExtraSecurityFunctions& f) {
  HMODULE library = LoadSystemLibrary("AdvAPI32");
  if (!library) return false;
  return LookUpGroup(library, {QX_FUNCTION(f, GetSecurityInfo), QX_FUNCTION(f, GetTokenInformation)});
}

bool SameSid(PSID a, PSID b) {
  if (!a || !b) return false;
  DWORD length = securityFunctions.GetLengthSid(a);
  return length == securityFunctions.GetLengthSid(b) && MemEqual(a, b, static_cast<int32_t>(length));
}

bool IsServiceSid(PSID sid) {
  auto* s = static_cast<const WellKnownSid*>(sid);
  const BYTE nt[] = {0, 0, 0, 0, 0, 5};
  return s->subAuthorityCount >= 1 && MemEqual(&s->authority, nt, 6) && s->subAuthority[0] == kServiceSubAuthority;
}

// Whom the setup trusts with a folder: the administrators, the system, the service
// accounts and the account the setup itself runs under.
bool IsTrusted(PSID sid, PSID self) {
  return SameSid(sid, AsSid(kAdministratorsSid)) || SameSid(sid, AsSid(kLocalSystemSid)) || IsServiceSid(sid) ||
         SameSid(sid, self);
}

// The user of the token in force: a logged-on administrator's, else the process's own.
// Written into buffer; null when it cannot be read.
PSID CurrentUser(const ExtraSecurityFunctions& extra, BYTE* buffer, DWORD size) {
  const SecurityFunctions& f = securityFunctions;
  HANDLE token;
  if (!f.OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !f.OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return nullptr;
  DWORD needed = 0;
  bool read = extra.GetTokenInformation(token, TokenUser, buffer, size, &needed);
  CloseHandle(token);
  return read ? reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid : nullptr;
}
}  // namespace

bool SecurityClosedToUsers(PSID owner, PACL dacl, PSID self) {
  if (!owner || !dacl || !IsTrusted(owner, self)) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* entry;
    if (!securityFunctions.GetAce(dacl, i, reinterpret_cast<void**>(&entry))) return false;
    if (entry->Header.AceFlags & INHERIT_ONLY_ACE) continue;  // passed on, not in force here
    if (entry->Header.AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (entry->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) return false;  // a kind the setup cannot judge
    if ((entry->Mask & kChangingRights) && !IsTrusted(&entry->SidStart, self)) return false;
  }
  return true;
}

FolderCreation CreateProtectedFolder(const char* path) {
  bool created;
  PACL acl = securityFunctionsAvailable ? BuildProgramDirectoryAcl() : nullptr;
  if (!acl) {
    created = CreateDirectoryA(path, nullptr);
  } else {
    const SecurityFunctions& f = securityFunctions;
    SECURITY_DESCRIPTOR descriptor;
    f.InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    f.SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    descriptor.Control |= SE_DACL_PROTECTED;  // nothing inherited from the folder around it
    f.SetSecurityDescriptorOwner(&descriptor, AsSid(kAdministratorsSid), FALSE);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    created = CreateDirectoryA(path, &attributes);
    if (!created && GetLastError() == ERROR_INVALID_OWNER) {
      // A token that may not name Administrators as owner: its own default owner, still
      // an administrator, with the same list.
      f.SetSecurityDescriptorOwner(&descriptor, nullptr, FALSE);
      created = CreateDirectoryA(path, &attributes);
    }
    FreeMem(acl);
  }
  if (created) return FolderCreation::Created;
  DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? FolderCreation::Existed
                                                                      : FolderCreation::Failed;
}

bool FolderClosedToUsers(const char* path) {
  if (!securityFunctionsAvailable) return true;
  ExtraSecurityFunctions extra;
  if (!LoadExtraFunctions(extra)) return false;
  HANDLE folder = CreateFileA(path, READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  bool closed = false;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(folder, &information) &&
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
          FILE_ATTRIBUTE_DIRECTORY) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (extra.GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor) == ERROR_SUCCESS) {
      alignas(DWORD) BYTE user[128];
      closed = SecurityClosedToUsers(owner, dacl, CurrentUser(extra, user, sizeof user));
      LocalFree(descriptor);
    }
  }
  CloseHandle(folder);
  return closed;
}

bool AddEveryoneEntry(HANDLE handle, SE_OBJECT_TYPE objectType, DWORD accessMask) {
  const SecurityFunctions& f = securityFunctions;
  ExtraSecurityFunctions extra;
  if (!securityFunctionsAvailable || !LoadExtraFunctions(extra)) return false;
  PACL added = BuildEveryoneAcl(accessMask);
  PACL current = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL combined = nullptr;
  bool set = false;
  void* entry;
  if (added && f.GetAce(added, 0, &entry) &&
      extra.GetSecurityInfo(handle, objectType, DACL_SECURITY_INFORMATION, nullptr, nullptr, &current, nullptr,
                            &descriptor) == ERROR_SUCCESS) {
    WORD entrySize = static_cast<ACE_HEADER*>(entry)->AceSize;
    int32_t size = (current ? current->AclSize : sizeof(ACL)) + entrySize;
    combined = static_cast<PACL>(GetMem(size));
    bool built = combined && f.InitializeAcl(combined, size, ACL_REVISION);
    // The object's own entries first, in their order; the inherited ones the system adds again.
    for (DWORD i = 0; built && current && i < current->AceCount; ++i) {
      void* own;
      built = f.GetAce(current, i, &own);
      auto* header = static_cast<ACE_HEADER*>(own);
      if (built && !(header->AceFlags & INHERITED_ACE))
        built = f.AddAce(combined, ACL_REVISION, 65535, own, header->AceSize);
    }
    if (built && f.AddAce(combined, ACL_REVISION, 65535, entry, entrySize))
      set = f.SetSecurityInfo(handle, objectType, DACL_SECURITY_INFORMATION, nullptr, nullptr, combined, nullptr) ==
            ERROR_SUCCESS;
  }
  if (descriptor) LocalFree(descriptor);
  FreeMem(combined);
  FreeMem(added);
  return set;
}

namespace {
// Nothing in the folder but "." and "..".
bool FolderIsEmpty(const char* path) {
  char pattern[MAX_PATH + 2];
  pattern[0] = 0;
  if (!StrAppend(pattern, MAX_PATH, path)) return false;
  AddBackslash(pattern);
  StrCat(pattern, "*");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool empty = true;
  do {
    const char* n = found.cFileName;
    if (!(n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2])))) empty = false;
  } while (empty && FindNextFileA(search, &found));
  FindClose(search);
  return empty;
}
}  // namespace

void GrantDataFolder(const char* path, DWORD accessMask) {
  if (!securityFunctionsAvailable) return;
  // Held without shared deletion while it is granted: it cannot be renamed away meanwhile.
  HANDLE folder = CreateFileA(path, WRITE_DAC | READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION information;
  // The path looked at again once the handle is held: a folder swapped for a link before the
  // open shows now, whatever the open followed.
  if (GetFileInformationByHandle(folder, &information) &&
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
          FILE_ATTRIBUTE_DIRECTORY &&
      !PathPassesThroughLink(path) && FolderIsEmpty(path))
    AddEveryoneEntry(folder, SE_FILE_OBJECT, accessMask);
  CloseHandle(folder);
}

bool OwnedByAdministrators(HANDLE object) {
  if (!securityFunctionsAvailable) return true;
  ExtraSecurityFunctions extra;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!LoadExtraFunctions(extra) ||
      extra.GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return false;
  bool administrators = SameSid(owner, AsSid(kAdministratorsSid)) || SameSid(owner, AsSid(kLocalSystemSid));
  LocalFree(descriptor);
  return administrators;
}

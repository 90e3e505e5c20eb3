#include "privileges/access.h"

#include <aclapi.h>

#include "privileges/access_lists.h"
#include "privileges/security_functions.h"
#include "privileges/well_known_sids.h"
#include "support/path_links.h"
#include "support/text.h"
#include "support/windows_support.h"

namespace {
// Gives object the owner or the DACL that information names (no group, no SACL).
bool SetSecurity(HANDLE object, SE_OBJECT_TYPE objectType, SECURITY_INFORMATION information,
                 PSID owner, PACL dacl) {
  return securityFunctions.SetSecurityInfo(object, objectType, information, owner, nullptr, dacl, nullptr) ==
         ERROR_SUCCESS;
}

// A file or folder opened to change its owner and DACL, never what a link leads to: the
// link itself then (where the system offers that), which IsLink tells.
HANDLE OpenWithoutFollowing(const char* path) {
  // Shared for reading and writing (a folder is still listed), but not for deletion: while
  // the handle is held, the object cannot be renamed or replaced.
  return CreateFileA(path, WRITE_DAC | WRITE_OWNER | READ_CONTROL | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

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

// The longest path the wide file functions take with the "\\?\" prefix, in characters.
constexpr int32_t kLongPathLength = 32767;
// Folders nested deeper than this are not walked (each level takes its own stack frame):
// the walk reports them as not closed.
constexpr int32_t kMaxDepth = 128;
constexpr int32_t kUnclosedNameSize = 160;

char unclosedEntry[kUnclosedNameSize];

// "." and "..", which a folder's listing names besides what it holds.
bool IsDotEntry(const wchar_t* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

int32_t WideLength(const wchar_t* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Remembers what could not be closed, for the message: its name in the system's code page,
// shortened to fit; a name that has no such spelling is told as such.
void ReportUnclosed(const wchar_t* name) {
  char converted[2 * MAX_PATH + 2];
  int n = WideCharToMultiByte(CP_ACP, 0, name, -1, converted, sizeof converted, nullptr, nullptr);
  if (n <= 0) StrCopy(converted, "(a name Setup cannot show)");
  converted[kUnclosedNameSize - 1] = 0;
  StrCopy(unclosedEntry, converted);
}

// What closes the program folder and everything in it: Administrators as owner, the
// protected list on the folder, and on everything inside only the entries it inherits.
// The walk goes through the wide functions with "\\?\" paths, so no name is lost to the
// code page and no path to MAX_PATH; whatever it cannot close stops it and is reported.
class ProgramFolderProtection {
 public:
  explicit ProgramFolderProtection(const char* keptFolder) : keptFolder_(keptFolder) {}
  ~ProgramFolderProtection() {
    FreeMem(folderAcl);
    FreeMem(innerFolderAcl);
    FreeMem(innerFileAcl);
    FreeMem(tree_);
    FreeMem(kept_);
  }
  bool Prepare() {
    folderAcl = BuildProgramDirectoryAcl();
    innerFolderAcl = BuildProgramContentAcl(true);
    innerFileAcl = BuildProgramContentAcl(false);
    tree_ = static_cast<wchar_t*>(GetMem((kLongPathLength + 1) * sizeof(wchar_t)));
    if (!folderAcl || !innerFolderAcl || !innerFileAcl || !tree_) return false;
    if (keptFolder_ && !(kept_ = LongWidePath(keptFolder_))) return false;
    EnableOwnershipPrivileges();
    return true;
  }
  // The owner first: as owner, the administrators may then always set the DACL.
  bool Apply(HANDLE object, PACL acl, SECURITY_INFORMATION daclInformation) {
    return SetSecurity(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, AsSid(kAdministratorsSid), nullptr) &&
           SetSecurity(object, SE_FILE_OBJECT, daclInformation, nullptr, acl);
  }
  // Every file and folder below folder (which ends with a backslash), each closed before
  // what is inside it is listed. A link is closed as itself and never followed. False when
  // anything could not be closed (unclosedEntry then names it).
  bool CloseTree(const char* folder) {
    wchar_t* root = LongWidePath(folder);
    if (!root) return false;
    int32_t length = WideLength(root);
    MemCopy(tree_, root, (length + 1) * sizeof(wchar_t));
    FreeMem(root);
    return CloseContents(length, 0);
  }

  PACL folderAcl = nullptr;
  PACL innerFolderAcl = nullptr;
  PACL innerFileAcl = nullptr;

 private:
  // "\\?\" + path, in a block of its own (FreeMem it); null when it cannot be made.
  static wchar_t* LongWidePath(const char* path) {
    int32_t length = StrLen(path);
    if (length >= MAX_PATH) return nullptr;
    auto* wide = static_cast<wchar_t*>(GetMem((length + 8) * sizeof(wchar_t)));
    if (!wide) return nullptr;
    const wchar_t prefix[] = L"\\\\?\\";
    MemCopy(wide, prefix, 4 * sizeof(wchar_t));
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide + 4, length + 1) <= 0) {
      FreeMem(wide);
      return nullptr;
    }
    return wide;
  }
  bool Append(int32_t at, const wchar_t* text) {
    int32_t n = WideLength(text);
    if (at + n > kLongPathLength) return false;
    MemCopy(tree_ + at, text, (n + 1) * sizeof(wchar_t));
    return true;
  }
  // The folder tree_[0..length) (ending with a backslash).
  bool CloseContents(int32_t length, int32_t depth) {
    if (!Append(length, L"*")) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(tree_, &found);
    tree_[length] = 0;
    if (search == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return true;  // nothing inside
      ReportUnclosed(L"(the list of a folder)");
      return false;
    }
    bool closed = true;
    do {
      if (IsDotEntry(found.cFileName)) continue;
      if (!Append(length, found.cFileName)) {
        ReportUnclosed(found.cFileName);  // too long a path
        closed = false;
      } else {
        closed = CloseEntry(length + WideLength(found.cFileName), found.dwFileAttributes, depth);
        if (!closed && !unclosedEntry[0]) ReportUnclosed(found.cFileName);
      }
      tree_[length] = 0;
    } while (closed && FindNextFileW(search, &found));
    if (closed && GetLastError() != ERROR_NO_MORE_FILES) {
      ReportUnclosed(L"(the list of a folder)");
      closed = false;
    }
    FindClose(search);
    return closed;
  }
  // The entry tree_[0..length), as its folder's listing gave its attributes.
  bool CloseEntry(int32_t length, DWORD listedAttributes, int32_t depth) {
    bool isFolder = listedAttributes & FILE_ATTRIBUTE_DIRECTORY;
    if (isFolder && IsKeptFolder(length)) return true;
    HANDLE entry = CreateFileW(tree_, WRITE_DAC | WRITE_OWNER | READ_CONTROL | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    bool closed = GetFileInformationByHandle(entry, &information);
    bool listedAsLink = listedAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    bool openedLink = information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    // Listed as a link but opened as what it leads to (or the other way round), or a file
    // that has other names elsewhere: closing it would change what lies outside the folder.
    if (closed && (listedAsLink != openedLink || (!isFolder && information.nNumberOfLinks > 1))) closed = false;
    if (closed)
      closed = Apply(entry, isFolder ? innerFolderAcl : innerFileAcl,
                     DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (closed && isFolder && !openedLink)
      closed = depth < kMaxDepth && Append(length, L"\\") && CloseContents(length + 1, depth + 1);
    CloseHandle(entry);
    return closed;
  }
  // tree_[0..length) names a folder; the kept folder ends with a backslash.
  bool IsKeptFolder(int32_t length) {
    if (!kept_ || !Append(length, L"\\")) return false;
    bool kept = lstrcmpiW(tree_, kept_) == 0;
    tree_[length] = 0;
    return kept;
  }

  const char* keptFolder_;
  wchar_t* tree_ = nullptr;  // the path of the entry being closed
  wchar_t* kept_ = nullptr;  // keptFolder_ as the walk spells paths
};
}  // namespace

bool ProtectProgramDirectory(const char* path, const char* dataDir) {
  unclosedEntry[0] = 0;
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
  bool closed =
      protection.Apply(directory, protection.folderAcl, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION);
  if (!closed) ReportUnclosed(L".");
  // Held open while everything inside is closed too.
  char tree[MAX_PATH];
  tree[0] = 0;
  if (closed && StrAppend(tree, sizeof tree, path)) {
    AddBackslash(tree);
    closed = protection.CloseTree(tree);
  }
  CloseHandle(directory);
  return closed;
}

const char* UnclosedEntry() { return unclosedEntry; }

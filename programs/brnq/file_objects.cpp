#include "programs/brnq/file_objects.h"

#include "support/function_lookup.h"

namespace {
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kFileDispositionInfo = 4;  // the information class of SetFileInformationByHandle

struct DispositionInfo {
  BOOLEAN deleteFile;
};

// From Vista on; the uninstaller runs on older systems too.
using SetFileInformationByHandleFunction = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);

SetFileInformationByHandleFunction SetFileInformationByHandleOrNull() {
  SetFileInformationByHandleFunction function;
  LookUpFunction(GetModuleHandleA("kernel32.dll"), "SetFileInformationByHandle", function);
  return function;
}

// The 9x family has no links, no access rights and no handles to folders: there a file or
// folder is known by its path and attributes alone, and deleted by name.
bool HasObjectHandles() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  return !GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS;
}

// Reparse points came with Windows 2000; NT 4.0 knows no flag to open one as itself.
bool HasReparsePoints() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  return !GetVersionExA(&version) || version.dwMajorVersion >= 5;
}

OpenResult ResultOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OpenResult::Absent;
    case ERROR_SHARING_VIOLATION:
      return OpenResult::InUse;
    case ERROR_ACCESS_DENIED:
      return OpenResult::Refused;
    default:
      return OpenResult::Failed;
  }
}
}  // namespace

OpenResult FileObject::Open(const char* path, bool folder, DWORD access) {
  Close();
  folder_ = folder;
  if (!HasObjectHandles()) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return ResultOf(GetLastError());
    info_.dwFileAttributes = attributes;
    open_ = true;
    return OpenResult::Opened;
  }
  DWORD flags = (HasReparsePoints() ? FILE_FLAG_OPEN_REPARSE_POINT : 0) | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
  handle_ = CreateFileA(path, access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) return ResultOf(GetLastError());
  if (!GetFileInformationByHandle(handle_, &info_)) {
    Close();
    return OpenResult::Failed;
  }
  open_ = true;
  return OpenResult::Opened;
}

void FileObject::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  open_ = false;
  info_ = {};
}

bool FileObject::IsPlainFile() const {
  return open_ && !(info_.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool FileObject::IsPlainFolder() const {
  return open_ && (info_.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                      FILE_ATTRIBUTE_DIRECTORY;
}

FolderIdentity FileObject::Identity() const {
  FolderIdentity identity;
  identity.volume = info_.dwVolumeSerialNumber;
  identity.indexHigh = info_.nFileIndexHigh;
  identity.indexLow = info_.nFileIndexLow;
  return identity;
}

bool FileObject::Is(const FolderIdentity& folder) const {
  return open_ && info_.dwVolumeSerialNumber == folder.volume && info_.nFileIndexHigh == folder.indexHigh &&
         info_.nFileIndexLow == folder.indexLow;
}

bool FileObject::Delete(const char* path, DWORD& error) {
  error = 0;
  bool deleted = false;
  auto setInformation = handle_ != INVALID_HANDLE_VALUE ? SetFileInformationByHandleOrNull() : nullptr;
  if (setInformation) {
    DispositionInfo disposition = {TRUE};
    deleted = setInformation(handle_, kFileDispositionInfo, &disposition, sizeof disposition);
  } else {
    // No deletion through a handle: the path must still lead to this very object, right
    // before it is deleted by name.
    FileObject again;
    bool same = again.Open(path, folder_, FILE_READ_ATTRIBUTES) == OpenResult::Opened &&
                (folder_ ? again.IsPlainFolder() : again.IsPlainFile()) && again.Is(Identity());
    again.Close();
    if (!same) {
      Close();
      error = ERROR_FILE_INVALID;
      return false;
    }
    deleted = folder_ ? RemoveDirectoryA(path) : DeleteFileA(path);
  }
  if (!deleted) error = GetLastError();
  Close();  // a deletion through the handle takes place now
  return deleted;
}

OpenResult IdentifyFolder(const char* path, FolderIdentity& identity) {
  FileObject folder;
  OpenResult opened = folder.Open(path, true, FILE_READ_ATTRIBUTES);
  if (opened != OpenResult::Opened) return opened == OpenResult::Absent ? opened : OpenResult::Failed;
  if (!folder.IsPlainFolder()) return OpenResult::Refused;
  identity = folder.Identity();
  return OpenResult::Opened;
}

bool StillNames(const char* path, const FolderIdentity& identity) {
  FileObject folder;
  return folder.Open(path, true, FILE_READ_ATTRIBUTES) == OpenResult::Opened && folder.IsPlainFolder() &&
         folder.Is(identity);
}

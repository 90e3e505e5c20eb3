// Files and folders opened as themselves, checked through their handles and deleted through
// them, so that what was checked is what goes: a path re-read later could lead elsewhere, once
// a user has swapped a folder on the way for a junction.
#pragma once
#include <windows.h>

// What the system says a folder is: its volume and its file index.
struct FolderIdentity {
  DWORD volume = 0, indexHigh = 0, indexLow = 0;
};

enum class OpenResult {
  Opened,
  Absent,   // nothing by that name, or no folder on the way
  InUse,    // another program holds it without letting it be deleted
  Refused,  // the access rights do not allow it
  Failed,   // anything else
};

class FileObject {
 public:
  FileObject() = default;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;
  ~FileObject() { Close(); }

  // Opens path itself, never what a link at its end leads to; folder: the path names a
  // folder. access: what the handle may do (DELETE to delete it, or only read its attributes).
  OpenResult Open(const char* path, bool folder, DWORD access);
  void Close();

  // A file or a folder as it seems, not a junction, link or mount point.
  bool IsPlainFile() const;
  bool IsPlainFolder() const;
  FolderIdentity Identity() const;
  bool IsOnVolumeOf(const FolderIdentity& folder) const { return info_.dwVolumeSerialNumber == folder.volume; }
  bool Is(const FolderIdentity& folder) const;

  // Deletes the object (a folder only when it is empty). Through the handle where the system
  // allows it; elsewhere path, which it was opened by, is checked once more to lead to the same
  // object and is then deleted by name. The object is closed either way. On failure, the
  // system's error: ERROR_DIR_NOT_EMPTY, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION...
  bool Delete(const char* path, DWORD& error);

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;  // none on the 9x family, where the path stands for it
  bool open_ = false;
  bool folder_ = false;
  BY_HANDLE_FILE_INFORMATION info_ = {};
};

// Reads the identity of the folder path names, opened as itself. Absent when it does not
// exist; Refused when it is not a plain folder (a link, a file); Failed when it cannot be read.
OpenResult IdentifyFolder(const char* path, FolderIdentity& identity);

// Whether path still names the folder of that identity, as a plain folder.
bool StillNames(const char* path, const FolderIdentity& identity);

// The files and folders the record names, each removed only where it still lies in the
// product's folder read at the start, with the uninstaller's own file left to the restart.
#include "programs/brnq/removal.h"

#include "support/path_links.h"
#include "support/temporary_names.h"
#include "support/text.h"

namespace {
constexpr int kDeleteTries = 20;  // a program that has just stopped may hold its file a moment
constexpr DWORD kDeleteRetryMs = 100;

void WithoutTrailingBackslash(char* out, const char* path, int32_t size) {
  out[0] = 0;
  if (!StrAppend(out, size, path)) return;
  int32_t n = StrLen(out);
  while (n > 3 && out[n - 1] == '\\') out[--n] = 0;
}
}  // namespace

void Removal::RemoveFile(const char* path) {
  ProductFolder* folder = FolderOfFile(path);
  if (!folder || folder->state == OpenResult::Refused || !IsSafePath(path)) {
    Refuse(path);
    return;
  }
  if (folder->state == OpenResult::Absent) return;  // and so is everything in it
  if (folder->state != OpenResult::Opened) {
    Fail(path, " (its folder could not be checked)");
    return;
  }
  if (IsOwnFile(path)) {
    ownFileRecorded_ = true;  // the running uninstaller: see Finish
    return;
  }
  FileObject file;
  for (int tries = 1;; ++tries) {
    OpenResult opened = file.Open(path, false, DELETE | FILE_READ_ATTRIBUTES);
    bool inUse = opened == OpenResult::InUse;
    if (inUse) opened = file.Open(path, false, FILE_READ_ATTRIBUTES);  // enough for the checks
    if (opened == OpenResult::Absent) return;
    if (opened != OpenResult::Opened) {
      Fail(path);
      return;
    }
    // What was opened: a plain file on the volume of its folder, which is still the folder read
    // at the start, on a path through no link.
    if (!file.IsPlainFile() || !file.IsOnVolumeOf(folder->identity) || !StillNames(folder->path, folder->identity) ||
        PathPassesThroughLink(path)) {
      Refuse(path);
      return;
    }
    DWORD error = ERROR_SHARING_VIOLATION;
    if (!inUse && file.Delete(path, error)) return;
    file.Close();
    // A program that has just stopped may hold its file a moment longer.
    if ((error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) && tries < kDeleteTries) {
      Sleep(kDeleteRetryMs);
      continue;
    }
    // Only the product's own file in the program folder, which only administrators may change,
    // is left to the restart: the path is then followed again without these checks.
    if (error == ERROR_SHARING_VIOLATION && folder == &folders_[kProgram])
      RemoveAtRestart(path);
    else
      Fail(path, error == ERROR_SHARING_VIOLATION ? " (in use)" : "");
    return;
  }
}

void Removal::RemoveFolder(const char* path) {
  ProductFolder* known = ProductFolderNamed(path);
  if (!known || known->state == OpenResult::Refused) {
    Refuse(path);
    return;
  }
  if (known->state == OpenResult::Absent) return;
  if (known->state != OpenResult::Opened) {
    Fail(path, " (could not be checked)");
    return;
  }
  if (known == &folders_[kProgram]) RemoveTemporaryLeftovers(known->path);
  char folder[MAX_PATH];
  WithoutTrailingBackslash(folder, known->path, sizeof folder);
  FileObject object;
  OpenResult opened = object.Open(folder, true, DELETE | FILE_READ_ATTRIBUTES);
  if (opened == OpenResult::Absent) return;
  if (opened == OpenResult::Opened) {
    if (!object.IsPlainFolder() || !object.Is(known->identity) || PathPassesThroughLink(known->path)) {
      Refuse(path);
      return;
    }
    DWORD error = 0;
    if (object.Delete(folder, error)) return;
  } else if (opened != OpenResult::InUse) {  // a folder in use (a program's current folder) is looked into
    Fail(path);
    return;
  }

  // Not empty: only the uninstaller itself may be what is left, and then both go at restart.
  char pattern[MAX_PATH + 4];
  StrCopy(pattern, folder);
  if (!StrAppend(pattern, sizeof pattern, "\\*")) {
    report_.keptFolders.Add(path);
    return;
  }
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern, &entry);
  bool onlyOwnFile = search != INVALID_HANDLE_VALUE, sawOwnFile = false;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!lstrcmpA(entry.cFileName, ".") || !lstrcmpA(entry.cFileName, "..")) continue;
      char entryPath[MAX_PATH + 4];
      StrCopy(entryPath, folder);
      bool own = StrAppend(entryPath, sizeof entryPath, "\\") &&
                 StrAppend(entryPath, sizeof entryPath, entry.cFileName) && IsOwnFile(entryPath);
      sawOwnFile |= own;
      onlyOwnFile &= own;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  if (onlyOwnFile && sawOwnFile && ownFileRecorded_)
    StrCopy(folderOfOwnFile_, folder);  // see Finish
  else
    report_.keptFolders.Add(path);
}

void Removal::RemoveTemporaryLeftovers(const char* folder) {
  char path[MAX_PATH + kTemporaryNameSize];
  if (!StrJoin(path, MAX_PATH, folder, "~qx*.tmp", nullptr)) return;
  char* name = path + StrLen(folder);
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(path, &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || !IsTemporaryName(entry.cFileName)) continue;
    StrCopy(name, entry.cFileName);  // shorter than kTemporaryNameSize
    RemoveFile(path);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

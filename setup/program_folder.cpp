#include "setup/program_folder.h"

#include "core/install_journal.h"
#include "core/setup_context.h"
#include "privileges/access.h"
#include "privileges/folder_security.h"
#include "setup/install_folders.h"
#include "support/text.h"
#include "ui/message_box.h"
#include "support/held_folder.h"
#include "support/temporary_names.h"
#include "support/windows_support.h"

namespace {
const char kOpenBefore[] =
    "\r\nbecause it was there before and users other than administrators may change it.";
const char kNotCreated[] = "\r\nbecause it cannot be created.";
const char kCannotClose[] = "\r\nto users other than administrators: it cannot change\r\n";
const char kRemoveIt[] = "\r\n\r\nRemove it, or choose another folder, and run Setup again.";

// What a setup stopped halfway left in the program folder: files of the product's temporary
// names, never a folder or a link.
void RemoveTemporaryLeftovers() {
  char path[MAX_PATH + kTemporaryNameSize];
  StrCopy(path, context.programDir);  // settled: fewer than MAX_PATH characters
  char* name = StrEnd(path);
  StrCat(path, "~qx*.tmp");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (!IsTemporaryName(found.cFileName)) continue;  // also what only its short name matched
    StrCopy(name, found.cFileName);  // a temporary name is shorter than kTemporaryNameSize
    if (MayWriteInto(context.programDir)) DeleteFileA(path);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}
}  // namespace

bool TakeProgramFolder(HWND window, bool firstInstall) {
  // Removed again by an undo; not made when the undo could not know of it.
  bool noted = DirectoryExists(context.programDir) || NoteCreatedFolder(context.programDir);
  FolderCreation creation = noted ? CreateProtectedFolder(context.programDir) : FolderCreation::Failed;
  if (creation == FolderCreation::Failed) {
    ShowFolderRefusal(window, context.programDir, kNotCreated);
    return false;
  }
  // An earlier installation's folder was closed when it was installed; any other that was
  // there before may hold what a user put there to be run as the system.
  if (creation == FolderCreation::Existed && firstInstall && !FolderClosedToUsers(context.programDir)) {
    ShowFolderRefusal(window, context.programDir, kOpenBefore);
    return false;
  }
  if (!HoldFolder(context.programDir)) {
    ShowFolderThroughLink(window, context.programDir);
    return false;
  }
  RemoveTemporaryLeftovers();
  return true;
}

bool ProgramFolderStillHeld(HWND window) {
  if (HeldFolderIsAt(context.programDir)) return true;
  ShowFolderThroughLink(window, context.programDir);
  return false;
}

bool CloseProgramFolder(HWND window, const char* dataDirKept) {
  if (!ProgramFolderStillHeld(window)) return false;
  if (!ProtectProgramDirectory(context.programDir, dataDirKept)) {
    const char* entry = UnclosedEntry();
    if (!entry[0]) {
      ShowFolderThroughLink(window, context.programDir);
      return false;
    }
    // The folder was settled to fewer than MAX_PATH characters, the entry's name to 159.
    char text[MAX_PATH + sizeof kCannotClose + 160 + sizeof kRemoveIt + 32];
    StrCopy(text, "Setup cannot close the folder\r\n");
    StrCat(text, context.programDir);
    StrCat(text, kCannotClose);
    StrCat(text, entry);
    StrCat(text, kRemoveIt);
    ShowErrorMessage(window, text);
    return false;
  }
  return true;
}

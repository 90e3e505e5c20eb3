#include "setup/program_folder.h"

#include "core/setup_context.h"
#include "privileges/access.h"
#include "privileges/folder_security.h"
#include "setup/install_folders.h"
#include "support/held_folder.h"

namespace {
const char kOpenBefore[] =
    "\r\nbecause it was there before and users other than administrators may change it.";
const char kNotCreated[] = "\r\nbecause it cannot be created.";
}  // namespace

bool TakeProgramFolder(HWND window, bool firstInstall) {
  FolderCreation creation = CreateProtectedFolder(context.programDir);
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
    ShowFolderThroughLink(window, context.programDir);
    return false;
  }
  return true;
}

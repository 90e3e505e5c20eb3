/*
 * Rewrites the program and data folder in the context into one canonical spelling, then judges
 * that spelling. SettleFolder also settles the Windows and system folders, so the text comparisons
 * in folder_nesting see like against like. A refusal shows its message here and returns false,
 * leaving the caller to end the run. DataFolderMayBeOpened is a separate question, to be asked
 * once the folders are settled.
 */
#include "setup/install_folders.h"

#include "core/setup_context.h"
#include "setup/folder_nesting.h"
#include "support/function_lookup.h"
#include "support/held_folder.h"
#include "support/path_links.h"
#include "support/text.h"
#include "support/windows_support.h"
#include "ui/message_box.h"

const char kDirectoryTooLong[] =
    "The folder name is too long for Setup.\r\n\r\nChoose a shorter folder and run Setup again.";

namespace {
const char kThroughLink[] = "\r\nbecause its path leads through a junction, a symbolic link or a mount point.";
const char kHoldsWindows[] = "\r\nbecause it is the root of a drive or holds the Windows folder.";
const char kNotOnADrive[] =
    "\r\nbecause its path is a network or device path, not a folder on a drive named by its letter.";
const char kNothingChanged[] = "\r\n\r\nSetup has changed nothing. Choose another folder and run Setup again.";


}  // namespace

// Works on local copies and writes path only at the end, so a failure leaves the caller's text
// intact.
bool SettleFolder(char* path) {
  char full[kDirectorySize];
  DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full - 1) return false;  // room for the backslash
  decltype(&::GetLongPathNameA) getLongPathName;
  // Looked up at run time, since a static import would keep the program from loading where
  // kernel32 lacks the function.
  if (LookUpFunction(GetModuleHandleA("kernel32.dll"), "GetLongPathNameA", getLongPathName)) {
    char longForm[kDirectorySize];
    length = getLongPathName(full, longForm, sizeof longForm);
    if (length >= sizeof longForm - 1) return false;
    if (length > 0) StrCopy(full, longForm);  // 0: the folder does not exist (yet)
  }
  AddBackslash(full);
  // MAX_PATH is 260 and counts the final null, so 259 characters including the backslash still
  // pass.
  if (StrLen(full) >= MAX_PATH) return false;  // the system's file calls go no further
  StrCopy(path, full);
  return true;
}

namespace {
// The Windows and the system folder, settled like the install folders.
void SystemFolders(char* windowsDir, char* systemDir) {
  UINT length = GetWindowsDirectoryA(windowsDir, kDirectorySize);
  // Empty means the folder could not be determined; DataFolderMayBeOpened then answers no.
  if (length == 0 || length >= kDirectorySize || !SettleFolder(windowsDir)) windowsDir[0] = 0;
  length = GetSystemDirectoryA(systemDir, kDirectorySize);
  if (length == 0 || length >= kDirectorySize || !SettleFolder(systemDir)) systemDir[0] = 0;
}
}  // namespace

void ShowFolderRefusal(HWND window, const char* folder, const char* reason) {
  // The extra 256 bytes hold the fixed sentences and the reason; recount them when adding a longer
  // reason.
  char text[kDirectorySize + 256];
  StrCopy(text, "Setup cannot use the folder\r\n");
  StrCat(text, folder);  // at most 1023 characters
  StrCat(text, reason);
  StrCat(text, kNothingChanged);
  ShowErrorMessage(window, text);
}

void ShowFolderThroughLink(HWND window, const char* folder) { ShowFolderRefusal(window, folder, kThroughLink); }

bool SettleInstallFolders(HWND window) {
  const char* spelled[] = {context.programDir, context.dataDir};
  for (const char* folder : spelled) {
    // Tests the spelling as it was given, before SettleFolder rewrites it.
    if (!NamedByDriveLetter(folder)) {
      ShowFolderRefusal(window, folder, kNotOnADrive);
      return false;
    }
  }
  if (!SettleFolder(context.programDir) || (context.dataDir[0] && !SettleFolder(context.dataDir))) {
    ShowErrorMessage(window, kDirectoryTooLong);
    return false;
  }
  // "C:\Shop\.\" and "C:\Shop" both settle to "C:\Shop\" and match as text; SameFolder catches one
  // folder reached by two different paths.
  if (StrCompareText(context.dataDir, context.programDir) == 0 ||
      (context.dataDir[0] && SameFolder(context.dataDir, context.programDir)))
    context.dataDir[0] = 0;
  char windowsDir[kDirectorySize], systemDir[kDirectorySize];
  SystemFolders(windowsDir, systemDir);
  if (!MayCloseProgramFolder(context.programDir, windowsDir, systemDir)) {
    ShowFolderRefusal(window, context.programDir, kHoldsWindows);
    return false;
  }
  const char* folders[] = {context.programDir, context.dataDir};
  for (const char* folder : folders) {
    // An empty dataDir means there is no separate data folder to test.
    if (folder[0] && PathPassesThroughLink(folder)) {
      ShowFolderThroughLink(window, folder);
      return false;
    }
  }
  return true;
}

bool DataFolderMayBeOpened() {
  char windowsDir[kDirectorySize], systemDir[kDirectorySize];
  SystemFolders(windowsDir, systemDir);
  return windowsDir[0] && systemDir[0] &&
         MayOpenDataFolder(context.dataDir, context.programDir, windowsDir, systemDir);
}

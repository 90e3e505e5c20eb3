#include "setup/install_sequence.h"

#include "core/exit_codes.h"
#include "core/product_descriptor.h"
#include "core/registry.h"
#include "core/run_log.h"
#include "core/setup_context.h"
#include "install/extraction.h"
#include "privileges/access_lists.h"
#include "privileges/administrator_process.h"
#include "privileges/folder_security.h"
#include "privileges/logon.h"
#include "setup/composed_text.h"
#include "setup/final_message.h"
#include "setup/install_folders.h"
#include "setup/install_undo.h"
#include "setup/product_shortcuts.h"
#include "setup/product_values.h"
#include "setup/program_folder.h"
#include "setup/step_refusal.h"
#include "setup/uninstall_entry.h"
#include "support/announcement.h"
#include "support/held_folder.h"
#include "support/text.h"
#include "support/windows_support.h"
#include "ui/directories.h"
#include "ui/licence.h"
#include "ui/message_box.h"
#include "ui/progress_dialog.h"

namespace {
// Whether the earlier installation recorded that it made the data folder dataDir.
bool RecordedAsOwnDataFolder(const char* dataDir) {
  char recorded[kDirectorySize];
  return ReadInstalledValue(Directories, "Data", recorded) && recorded[0] && SettleFolder(recorded) &&
         StrCompareText(recorded, dataDir) == 0;
}

// The earlier installation's directories, or both empty when there is none that still exists.
void FindEarlierInstallation() {
  context.programDir[0] = 0;
  context.dataDir[0] = 0;
  context.ownDataFolder = 0;
  ReadProgramLocation(context.programDir);
  SettleFolder(context.programDir);  // compared and looked for as the settled folders will be
  if (!DirectoryExists(context.programDir)) {
    context.programDir[0] = 0;
    return;
  }
  ReadDataLocation(context.dataDir);
  SettleFolder(context.dataDir);
  if (StrCompareText(context.dataDir, context.programDir) == 0) {
    context.dataDir[0] = 0;
  } else if (!DirectoryExists(context.dataDir)) {
    context.dataDir[0] = 0;
    context.programDir[0] = 0;  // the earlier installation is ignored as a whole
  } else {
    context.ownDataFolder = RecordedAsOwnDataFolder(context.dataDir) ? 1 : 0;
  }
  if (context.programDir[0]) LogLine("Program folder: ", context.programDir, " (earlier installation)");
}

// An add-on needs its base product; any other product announces its setup.
bool FindBaseProductOrAnnounce(HWND window) {
  if (!HasFlags(AddOn)) {
    AnnounceSetup(context.productName);
    return true;
  }
  if (context.programDir[0]) return true;
  char message[kComposedTextSize];
  StrJoin(message, kComposedTextSize, "You must have ", context.registryName,
          " installed on your computer\r\nto install ", context.productTitle, nullptr);
  ShowErrorMessage(window, message);
  return false;
}

// The longest name appended to a directory in a composed text: the quoted uninstaller
// command, or the help program's name.
int32_t LongestAppendedName() {
  int32_t uninstallCommand = 2 + StrLen(context.uninstallerName);
  int32_t helpProgram = StrLen(context.baseName) + 5;
  return uninstallCommand > helpProgram ? uninstallCommand : helpProgram;
}

// A directory, with the backslash it may still get, must leave room for the longest name
// appended to it; otherwise no composed text could be trusted to fit.
bool DirectoryFits(const char* directory) {
  return StrLen(directory) + 1 + LongestAppendedName() <= kComposedTextSize - 1;
}

bool DirectoriesFit(HWND window) {
  if (DirectoryFits(context.programDir) && DirectoryFits(context.dataDir)) return true;
  ShowErrorMessage(window, kDirectoryTooLong);
  return false;
}

// The data folder when it is opened to every user; null when there is none or it may not be.
// One that was there before is not the product's to open: anything in it or below it would
// be opened too (another product's plug-ins, the programs every user's logon starts).
const char* OpenedDataFolder() {
  return context.dataDir[0] && context.ownDataFolder && DataFolderMayBeOpened() ? context.dataDir : nullptr;
}

// The folders were settled before: both end with a backslash.
bool PrepareDirectories(HWND window) {
  SetCurrentDirectoryA(context.programDir);
  if (context.dataDir[0] && !context.ownDataFolder)
    LogLine("Data folder: ", context.dataDir,
            " was there before: used as it is, not opened to every user, kept by the uninstaller");
  if (!CloseProgramFolder(window, OpenedDataFolder())) return false;
  if (const char* dataDir = OpenedDataFolder()) GrantDataFolder(dataDir, kModifyAccess);
  return true;
}

// Ends the sequence with the exit code, unless a step on the way has set one of its own.
void EndSetupWith(uint32_t code) {
  if (context.exitCode == kExitInstalled) context.exitCode = code;
  EndSetup();
}

// The licence dialog; an unattended install counts the licence as accepted.
bool LicenceAccepted(HWND window) {
  if (!Unattended()) return ShowLicence(window) == 1;
  LogLine("Licence: accepted by the unattended installation");
  return true;
}

// The copy that the progress dialog drives; a quiet install shows no window and copies at once.
int CopyFiles(HWND window) {
  if (runMode == RunMode::Quiet) return CopyProductFiles() ? 1 : 2;
  return ProgressDialog(window, CopyProductFiles);
}

void CloseKey(HKEY& key) {
  if (key) CloseRegistryKey(key);
  key = nullptr;
}

void CloseProductKeys() {
  for (HKEY& subkey : context.installedSubkeys) CloseKey(subkey);
  CloseKey(context.installedKey);
  CloseKey(context.productKey);
}

// A run that stops after its first change leaves the machine as it found it; a code the
// failing step set (a cancelled question) stands.
void UndoAndEnd(HWND window, uint32_t exitCode) {
  CloseProductKeys();
  ReleaseHeldFolder();  // a held folder could not be removed
  UndoInstall(window, context.exitCode != kExitInstalled ? context.exitCode : exitCode);
  EndSetup();
}

void PrepareLaunch() {
  if (!HasFlags(RunAfterSetup) || Unattended()) return;  // an unattended install starts nothing
  context.startProduct = 1;
  StrCopy(context.launchPath, "\"");
  StrCat(context.launchPath, context.programDir);  // the directory was checked to leave room
  StrCat(context.launchPath, context.baseName);
  StrCat(context.launchPath, ".exe\"");
}
}  // namespace

void RunInstallSequence(HWND window) {
  if (!HasFlags(AddOn) && !EnsureAdministrator(window, "run Setup")) return EndSetupWith(kExitNeedsAdministrator);
  if (impersonating) {  // an administrator logged on: the install goes on in a process of that logon
    uint32_t code = RunInAdministratorProcess(window);
    if (code != kInstallHere) {
      context.exitCode = code;
      return EndSetup();
    }
  }
  RecoverInterruptedInstall();
  FindEarlierInstallation();
  if (!FindBaseProductOrAnnounce(window)) return EndSetupWith(kExitFailed);
  if (!LicenceAccepted(window)) return EndSetupWith(kExitCancelled);
  bool firstInstall = !context.programDir[0];
  if (firstInstall && !ChooseDirectories(window)) return EndSetupWith(kExitCancelled);
  if (!SettleInstallFolders(window) || !DirectoriesFit(window)) return EndSetupWith(kExitFolderRefused);
  if (!TakeProgramFolder(window, firstInstall)) return EndSetupWith(kExitFolderRefused);
  if (!PrepareDirectories(window)) return EndSetupWith(kExitFolderRefused);
  if (!StartInstallJournal()) return UndoAndEnd(window, kExitFailed);
  if (!context.descriptor->BeforeInstall()) return UndoAndEnd(window, kExitFailed);
  if (!OpenProductKey()) return UndoAndEnd(window, kExitFailed);
  if (CopyFiles(window) != 1) return UndoAndEnd(window, CopyCancelled() ? kExitCancelled : kExitFailed);
  // Closes what was written, however it was; the service is installed only from the held folder.
  if (!CloseProgramFolder(window, OpenedDataFolder())) return UndoAndEnd(window, kExitFailed);
  if (!PrepareShortcutFolders() || !CreateProductShortcuts()) return UndoAndEnd(window, kExitFailed);
  if (context.startMenuDir[0]) RecordInstalled(Directories, "Menu", context.startMenuDir);
  if (!WriteUninstallEntry(window)) return UndoAndEnd(window, kExitFailed);
  if (!WriteProductValues()) return UndoAndEnd(window, kExitFailed);
  if (!ProgramFolderStillHeld(window)) return UndoAndEnd(window, kExitFailed);
  context.descriptor->AfterInstall(context.productKey);
  if (context.exitCode != kExitInstalled) return UndoAndEnd(window, kExitFailed);  // the hook said why
  if (!InstalledRecordWritten()) return UndoAndEnd(window, kExitFailed);
  CloseProductKeys();
  CommitInstall();
  // The maker's key is given no access for everyone: it holds what a later setup, run as an
  // administrator, trusts.
  PrepareLaunch();
  BringWindowToTop(window);
  SetForegroundWindow(window);
  ShowFinalMessage(window);
  EndSetup();
}

void AnnounceSetup(const char* topic) { AnnounceToPrograms(context.mainWindow, topic); }

void EndSetup() { PostMessageA(context.mainWindow, WM_COMMAND, CMD_CLOSE_SETUP, 0); }

/*
 * Frames an uninstall run: options, log and product lock before the work, exit code and release
 * after it. ReadUninstallOptions has to run first, since StartUninstallRun uses the
 * commandLineOptions it fills and takes its result as optionsUnderstood. A refused option is thus
 * reported only after the log has been dealt with, so an unattended run can record it. Messages go
 * through Ask, and StartUninstallRun returns 0 only when it holds the lock.
 */
#include "programs/brnq/uninstall_run.h"

#include <windows.h>

#include "core/command_line.h"
#include "core/exit_codes.h"
#include "core/product_lock.h"
#include "core/run_log.h"
#include "integration/setup_folder.h"
#include "programs/brnq/own_name.h"
#include "support/text.h"

char caption[kRegistryNameSize + 16] = "Uninstall";

// The type mask strips icon and other flags before the comparison: MB_YESNO | MB_ICONQUESTION
// still answers IDYES, MB_OK | MB_ICONERROR gives IDOK.
int Ask(const char* text, unsigned style) {
  if (Unattended()) {
    LogLine("Message: ", text);
    return (style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  }
  return MessageBoxA(nullptr, text, caption, style | MB_SETFOREGROUND);
}

bool ReadUninstallOptions() {
  bool understood = ParseCommandLine(GetCommandLineA(), UninstallerOptionSet, commandLineOptions);
  // Quiet wins when both options are given.
  runMode = commandLineOptions.quiet ? RunMode::Quiet : commandLineOptions.passive ? RunMode::Passive
                                                                                     : RunMode::Interactive;
  return understood;
}

namespace {
// The log of a quiet or passive run that names none: in the setup's own folder, or where that
// cannot be written, in the temporary folder. path gets the last one tried.
bool OpenDefaultLog(const char* registryName, char* path) {
  if (PrepareSetupFolder(path) && StrAppend(path, kOptionPathSize, registryName) &&
      StrAppend(path, kOptionPathSize, " Uninstall.log") && OpenRunLog(path))
    return true;
  // This overwrites whatever the failed attempt left in path. The appends below are unbounded and
  // rely on the caller's buffer, which has kRegistryNameSize + 32 bytes beyond kOptionPathSize.
  DWORD length = GetTempPathA(kOptionPathSize, path);
  if (length == 0 || length >= kOptionPathSize) path[0] = 0;
  StrCat(path, registryName);
  StrCat(path, " Uninstall.log");
  return OpenRunLog(path);
}
}  // namespace

uint32_t StartUninstallRun(const char* registryName, bool optionsUnderstood) {
  char path[kOptionPathSize + kRegistryNameSize + 32];
  StrCopy(path, commandLineOptions.logPath);
  // An interactive run without a named log counts as logged although no file is opened.
  bool logged = !path[0] ? !Unattended() || OpenDefaultLog(registryName, path) : OpenRunLog(path);
  if (!logged) {
    char text[sizeof path + 64];
    StrCopy(text, "The uninstaller cannot create its log\r\n");
    StrCat(text, path);
    Ask(text, MB_OK | MB_ICONERROR);
    // A log the user named is a bad option; a default log that fails is a failed run.
    return commandLineOptions.logPath[0] ? kExitBadOption : kExitFailed;
  }
  LogLine(caption);
  LogLine("Command line: ", GetCommandLineA());
  if (!optionsUnderstood) {
    char text[kRefusedSize + 96];
    StrCopy(text, "The uninstaller does not understand the option\r\n");
    StrCat(text, commandLineOptions.refused);
    StrCat(text, "\r\n\r\nIts options are /quiet, /passive and /log=PATH. Nothing was removed.");
    Ask(text, MB_OK | MB_ICONERROR);
    return kExitBadOption;
  }
  LogLine("Mode: ", runMode == RunMode::Quiet ? "quiet" : runMode == RunMode::Passive ? "passive" : "interactive");
  if (TakeProductLockInSetupFolder(registryName) != ProductLock::Taken) {
    char text[kRegistryNameSize + 128];
    StrCopy(text, "A setup or another uninstaller of ");
    StrCat(text, registryName);
    StrCat(text, " is running.\r\nWait until it has finished, then run the uninstaller again. Nothing was removed.");
    Ask(text, MB_OK | MB_ICONERROR);
    return kExitAlreadyRunning;
  }
  return 0;
}

uint32_t EndUninstallRun(uint32_t code) {
  LogNumber("Exit code: ", code);
  ReleaseProductLock();
  RemoveEmptySetupFolder();
  return code;
}

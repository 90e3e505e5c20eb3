#include "setup/deployment.h"

#include "core/exit_codes.h"
#include "core/maker.h"
#include "core/product_lock.h"
#include "core/run_log.h"
#include "core/setup_context.h"
#include "integration/setup_folder.h"
#include "privileges/admin_check.h"
#include "privileges/security_functions.h"
#include "privileges/system_version.h"
#include "support/text.h"
#include "ui/message_box.h"

namespace {
const char kOptions[] =
    "Setup takes these options:\r\n\r\n"
    "/quiet or /S   no window at all; the licence counts as accepted\r\n"
    "/passive   only the setup screen and the progress; no questions\r\n"
    "/dir=PATH   the program folder\r\n"
    "/datadir=PATH   the data-files folder\r\n"
    "/log=PATH   a log of the run (a quiet or passive one without it logs to\r\n"
    "   " QX_MAKER_NAME " Setup in the common application data folder)\r\n"
    "/? or /help   this list\r\n\r\n"
    "Exit codes: 0 installed, 87 bad option, 267 folder refused, 740 administrator rights missing,\r\n"
    "1602 cancelled, 1603 failed, 1618 another setup running, 1620 damaged setup file.";

// The result is always false, so StartRun can show the text, set the code and stop in one return
// statement.
bool Refuse(uint32_t code, const char* text) {
  ShowErrorMessage(nullptr, text);  // in a quiet or passive run: a line of the log
  context.exitCode = code;
  return false;
}

// The log of a quiet or passive run that names none: in the setup's own folder, or where that
// cannot be written (a process that is no administrator, the 9x family), in the temporary
// folder. path gets the last one tried.
bool OpenDefaultLog(char* path) {
  if (PrepareSetupFolder(path) && StrAppend(path, kOptionPathSize, context.productName) &&
      StrAppend(path, kOptionPathSize, " Setup.log") && OpenRunLog(path))
    return true;
  DWORD length = GetTempPathA(kOptionPathSize - kNameSize - 12, path);
  if (length == 0 || length >= static_cast<DWORD>(kOptionPathSize - kNameSize - 12)) path[0] = 0;
  StrCat(path, context.productName);
  StrCat(path, " Setup.log");
  return OpenRunLog(path);
}

void LogSystem() {
  // Room for two ten-digit numbers: 11 + 10 + 1 + 10 characters and the terminator make 33.
  char version[40];
  StrCopy(version, IsWindowsNT() ? "Windows NT " : "Windows ");
  UIntToStr(StrEnd(version), WindowsMajorVersion());
  StrCat(version, ".");
  UIntToStr(StrEnd(version), WindowsMinorVersion());
  LogLine("System: ", version);
  // "unknown" stays when the security functions are absent and no test is made; "undetermined" is
  // a test that answered neither 1 nor 0.
  const char* administrator = "unknown";
  if (securityFunctionsAvailable) {
    int32_t test = TestAdministrator();
    administrator = test == 1 ? "yes" : test == 0 ? "no" : "undetermined";
  }
  LogLine("Administrator: ", administrator);
}
}  // namespace

bool StartRun() {
  const char* commandLine = GetCommandLineA();
  bool understood = ParseCommandLine(commandLine, SetupOptionSet, commandLineOptions);
  const CommandLineOptions& given = commandLineOptions;
  runMode = given.quiet ? RunMode::Quiet : given.passive ? RunMode::Passive : RunMode::Interactive;

  // The log comes first, so that even a refused option is in it.
  char defaultLog[kOptionPathSize];
  const char* logPath = commandLineOptions.logPath;
  // The process that goes on under an administrator's logon adds to the log of the one that started it.
  bool logged = logPath[0] ? OpenRunLog(logPath, given.asAdministrator) : !Unattended() || OpenDefaultLog(defaultLog);
  if (!logged) {
    char text[kOptionPathSize + 64];
    StrCopy(text, "Setup cannot create its log\r\n");
    StrCat(text, logPath[0] ? logPath : defaultLog);
    return Refuse(commandLineOptions.logPath[0] ? kExitBadOption : kExitFailed, text);
  }
  LogLine(context.setupTitle, ", ", context.versionText);
  LogLine("Command line: ", commandLine);
  if (!understood) {
    char text[kRefusedSize + 64];
    StrCopy(text, "Setup does not understand the option\r\n");
    StrCat(text, commandLineOptions.refused);
    StrCat(text, "\r\n\r\nRun Setup /? for the list of its options.");
    return Refuse(kExitBadOption, text);
  }
  LogLine("Mode: ", runMode == RunMode::Quiet ? "quiet" : runMode == RunMode::Passive ? "passive" : "interactive");
  if (RunLogOpen()) LogSystem();  // the administrator test is not made for nobody to read
  if (commandLineOptions.help) {
    ShowInfoMessage(nullptr, kOptions);
    context.exitCode = kExitInstalled;
    return false;
  }
  if (TakeProductLockInSetupFolder(context.registryName) != ProductLock::Taken) {
    char text[kNameSize + 96];
    StrCopy(text, "Another setup or the uninstaller of ");
    StrCat(text, context.productName);
    StrCat(text, " is running.\r\nWait until it has finished, then run Setup again.");
    return Refuse(kExitAlreadyRunning, text);
  }
  return true;
}

void FinishRun() {
  const char* result = commandLineOptions.help ? "the options shown" : "not installed";
  LogLine("Result: ", context.exitCode == kExitInstalled && !commandLineOptions.help ? "installed" : result);
  LogNumber("Exit code: ", context.exitCode);
  ReleaseProductLock();
  RemoveEmptySetupFolder();
}

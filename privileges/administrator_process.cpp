#include "privileges/administrator_process.h"

#include "core/command_line.h"
#include "core/exit_codes.h"
#include "core/product_lock.h"
#include "core/run_log.h"
#include "core/setup_context.h"
#include "privileges/logon.h"
#include "privileges/security_functions.h"
#include "privileges/well_known_sids.h"
#include "support/text.h"
#include "support/windows_support.h"
#include "ui/message_box.h"
#include "ui/message_pump.h"

namespace {
// Every standard and specific right: the same list serves the process and its thread.
constexpr DWORD kAllAccess = STANDARD_RIGHTS_ALL | SPECIFIC_RIGHTS_ALL;

// A primary token of the logged-on administrator: the logon's own, or on the NTLM road the
// thread's impersonation token, which only the administrator may open.
HANDLE AdministratorPrimaryToken() {
  const SecurityFunctions& f = securityFunctions;
  if (!f.DuplicateTokenEx) return nullptr;
  HANDLE source = logonToken;
  if (useSspiLogon && !f.OpenThreadToken(GetCurrentThread(), TOKEN_DUPLICATE | TOKEN_QUERY, FALSE, &source))
    return nullptr;
  HANDLE primary = nullptr;
  if (!f.DuplicateTokenEx(source, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &primary))
    primary = nullptr;
  if (useSspiLogon) CloseHandle(source);
  return primary;
}

// This executable and this run's command line with the marker; false when it does not fit.
bool ComposeCommand(char* application, char* commandLine, int32_t commandSize) {
  DWORD n = GetModuleFileNameA(nullptr, application, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  return StrAppend(commandLine, commandSize, GetCommandLineA()) &&
         StrAppend(commandLine, commandSize, kAsAdministratorOption);
}

// The process with the administrator's token, or null.
HANDLE StartProcess(bool& refused) {
  refused = false;
  const SecurityFunctions& f = securityFunctions;
  constexpr int32_t kCommandSize = 32768;
  char application[MAX_PATH];
  auto* commandLine = static_cast<char*>(GetMem(kCommandSize));
  PACL acl = BuildAdministratorProcessAcl();
  HANDLE token = AdministratorPrimaryToken();
  SECURITY_DESCRIPTOR descriptor;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
  PROCESS_INFORMATION started = {};
  STARTUPINFOA startup = {sizeof startup};
  bool ready = commandLine && acl && token && f.CreateProcessAsUserA &&
               ComposeCommand(application, commandLine, kCommandSize) &&
               f.InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
               f.SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
  if (ready && f.CreateProcessAsUserA(token, application, commandLine, &attributes, &attributes, FALSE, 0, nullptr,
                                      nullptr, &startup, &started)) {
    CloseHandle(started.hThread);
  } else {
    started.hProcess = nullptr;
    // A system that gives no one here the right to start a process with another logon's
    // token, or has no such call: the install goes on in this process, as it always did.
    refused = !f.CreateProcessAsUserA || (ready && GetLastError() == ERROR_PRIVILEGE_NOT_HELD);
  }
  if (token) CloseHandle(token);
  FreeMem(acl);
  FreeMem(commandLine);
  return started.hProcess;
}

// Until process ends, the messages of this thread's windows are dispatched; a request to quit
// is kept for afterwards.
void AwaitProcess(HANDLE process) {
  MessagePump pump;
  while (pump.Wait(process, INFINITE) == WAIT_OBJECT_0 + 1) continue;
}

// Once the new process has let the log go, this one writes its last lines after them, in the
// file it wrote its first ones to.
void ReopenLog() {
  if (RunLogPath()[0]) OpenRunLog(RunLogPath(), true);
}
}  // namespace

PACL BuildAdministratorProcessAcl() {
  const SecurityFunctions& f = securityFunctions;
  int32_t size = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) + SidLength(kAdministratorsSid) +
                 SidLength(kLocalSystemSid);
  auto* acl = static_cast<PACL>(GetMem(size));
  if (acl && f.InitializeAcl(acl, size, ACL_REVISION) &&
      f.AddAccessAllowedAce(acl, ACL_REVISION, kAllAccess, AsSid(kAdministratorsSid)) &&
      f.AddAccessAllowedAce(acl, ACL_REVISION, kAllAccess, AsSid(kLocalSystemSid)))
    return acl;
  FreeMem(acl);
  return nullptr;
}

uint32_t RunInAdministratorProcess(HWND owner) {
  LogLine("Logon: the install goes on in a process of the administrator's logon");
  CloseRunLog();  // the new process writes on in it
  bool refused;
  ReleaseProductLock();  // the new process takes it for the rest of the run
  HANDLE process = StartProcess(refused);
  if (refused) {
    ReopenLog();
    // Another came in between. The lock folder is the one made before (or none).
    if (TakeProductLock(context.registryName) != ProductLock::Taken) return kExitAlreadyRunning;
    LogLine("Logon: no process of the administrator's logon may be started here; the install goes on in this one");
    return kInstallHere;
  }
  EndAdministratorLogon();  // this process keeps nothing of the administrator's
  if (!process) {
    ReopenLog();
    ShowErrorMessage(owner, "Error occured while loggin on.\r\nYou will have to log off, and log on as an Administrator.");
    return kExitFailed;
  }
  if (owner) ShowWindow(owner, SW_HIDE);  // the new process shows its own screen
  AwaitProcess(process);
  ReopenLog();
  DWORD code = kExitFailed;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

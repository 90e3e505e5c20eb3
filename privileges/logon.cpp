#include "privileges/logon.h"

#include "core/command_line.h"
#include "core/exit_codes.h"
#include "core/run_log.h"
#include "core/setup_context.h"
#include "privileges/admin_check.h"
#include "privileges/logon_ids.h"
#include "support/text.h"
#include "ui/dialog_support.h"
#include "ui/message_box.h"

bool useSspiLogon;
bool impersonating;
HANDLE logonToken;
SspiEndpoint serverEndpoint;
char adminUserName[kCredentialSize];
char adminPassword[kCredentialSize];

namespace {
constexpr int32_t kMessageSize = 1024;
constexpr int32_t kTokenSize = 1024;
constexpr int kCredentialRead = 250;  // bytes read from each field, with the terminator

// The wipe is volatile, so it is not dropped as a store to a buffer nobody reads again.
void WipePassword() { SecureZeroMemory(adminPassword, sizeof adminPassword); }

// The first sentence and, as the road allows, the log-off advice or the request for an
// administrator's name and password; false when it would not fit.
bool ComposeMessage(char* message, const char* action, bool canLogOn) {
  const char* parts[] = {
      "You must have administrative privileges to ", action,
      ".\r\nYou need to log off your computer, log on as an Administrator,\r\nand then ", action, " again."};
  int count = 5;
  if (canLogOn) {
    parts[2] = ".\r\nPlease enter user name and password for an administrative account.";
    count = 3;
  }
  message[0] = 0;
  for (int i = 0; i < count; ++i)
    if (!StrAppend(message, kMessageSize, parts[i])) return false;
  return true;
}

// Each administrator test drops the thread's impersonation; a logon that stays in force is
// put back afterwards.
void ResumeImpersonation() {
  if (useSspiLogon) {
    RevertSspiClient(serverEndpoint);
    ImpersonateSspiClient(serverEndpoint);
  } else {
    securityFunctions.ImpersonateLoggedOnUser(logonToken);
  }
}

// The password field is overwritten in place before it is emptied, so that its text does not
// stay behind in the control's memory once the dialog has closed.
void WipePasswordField(HWND dialog) {
  char filler[kCredentialSize];
  int32_t length = GetWindowTextLengthA(GetDlgItem(dialog, BECOMEADM_PASSWORD));
  if (length > kCredentialSize - 1) length = kCredentialSize - 1;
  MemFill(filler, '*', length);
  filler[length] = 0;
  SetDlgItemTextA(dialog, BECOMEADM_PASSWORD, filler);
  SetDlgItemTextA(dialog, BECOMEADM_PASSWORD, "");
}

void ReadCredential(HWND dialog, int id, char* buffer) {
  GetDlgItemTextA(dialog, id, buffer, kCredentialRead);
  StrTrim(buffer);
}

INT_PTR CALLBACK BecomeAdminProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      CentreWindow(dialog);
      SetDlgItemTextA(dialog, BECOMEADM_PROMPT, reinterpret_cast<const char*>(lParam));
      SendDlgItemMessageA(dialog, BECOMEADM_USER_NAME, EM_LIMITTEXT, kCredentialLimit, 0);
      SendDlgItemMessageA(dialog, BECOMEADM_PASSWORD, EM_LIMITTEXT, kCredentialLimit, 0);
      return TRUE;  // the focus goes to the first tab stop, the password field
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        ReadCredential(dialog, BECOMEADM_USER_NAME, adminUserName);
        ReadCredential(dialog, BECOMEADM_PASSWORD, adminPassword);
        if (adminUserName[0]) {
          WipePasswordField(dialog);
          EndDialog(dialog, IDOK);
        } else {
          WipePassword();
          ShowErrorMessage(dialog, "You must specify a user name.");
        }
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        WipePasswordField(dialog);
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      return TRUE;  // the close box does not close this dialog
  }
  return FALSE;
}

int LogonWithLogonUser() {
  const SecurityFunctions& f = securityFunctions;
  if (!f.LogonUserA(adminUserName, ".", adminPassword, LOGON32_LOGON_INTERACTIVE, LOGON32_PROVIDER_DEFAULT,
                    &logonToken)) {
    logonToken = nullptr;
    return LogonRefused;
  }
  if (!f.ImpersonateLoggedOnUser(logonToken)) {
    CloseHandle(logonToken);
    logonToken = nullptr;
    return LogonFailed;
  }
  impersonating = true;
  return LoggedOn;
}

// The tokens of one exchange, which carry what the password proves: wiped when it ends.
struct ExchangeBuffers {
  uint8_t clientToken[kTokenSize];
  uint8_t serverToken[kTokenSize];
  ~ExchangeBuffers() { SecureZeroMemory(this, sizeof *this); }
};

// Negotiate, challenge, authenticate, and the server's verdict, each side answering the token
// the other gave last: the result of the last step, or 1 when an earlier one did not go on.
int ExchangeTokens(SspiEndpoint& client, ExchangeBuffers& b) {
  const uint8_t* input = nullptr;
  uint32_t inputLength = 0;
  for (int step = 0;; ++step) {
    bool server = step % 2;
    uint8_t* output = server ? b.serverToken : b.clientToken;
    uint32_t outputLength = kTokenSize;
    int result = SspiStep(server ? serverEndpoint : client, input, inputLength, output, outputLength);
    if (step == 3) return result;
    if (result != 0) return 1;
    input = output;
    inputLength = outputLength;
  }
}

int LogonWithSspiExchange() {
  int result = LogonFailed;
  SspiEndpoint client;
  bool ready = InitSspiEndpoint(client, kLogonPackage, adminUserName, adminPassword, false);
  InitServerEndpoint(serverEndpoint);
  int verdict = 1;
  if (ready) {
    ExchangeBuffers buffers;
    verdict = ExchangeTokens(client, buffers);
  }
  if ((verdict == 0 || verdict == 3) && ImpersonateSspiClient(serverEndpoint)) {
    impersonating = true;
    result = LoggedOn;
  } else if (verdict == 2) {
    result = LogonRefused;
  }
  // The server side keeps its context only while the logon is in force.
  if (result != LoggedOn) ResetSspiEndpoint(serverEndpoint);
  ResetSspiEndpoint(client);  // also wipes the client's copy of the password
  return result;
}
}  // namespace

int LogonAsAdministrator() {
  int result = useSspiLogon ? LogonWithSspiExchange() : LogonWithLogonUser();
  WipePassword();
  return result;
}

void EndAdministratorLogon() {
  if (!impersonating) return;
  if (useSspiLogon) {
    if (SspiAvailable()) {
      RevertSspiClient(serverEndpoint);
      ResetSspiEndpoint(serverEndpoint);
    }
  } else {
    securityFunctions.RevertToSelf();
    CloseHandle(logonToken);
    logonToken = nullptr;
  }
  impersonating = false;
}

bool EnsureAdministrator(HWND owner, const char* action) {
  if (!securityFunctionsAvailable) return true;
  char message[kMessageSize];
  for (;;) {
    // 1 or -1: go on; a test that failed on the way lets the user through.
    if (TestAdministrator() != 0) {
      if (impersonating) ResumeImpersonation();
      return true;
    }
    bool canLogOn = SspiAvailable();
    // An unattended run has nobody to log on: the message goes to the run's log. A process
    // started under a logon does not ask again.
    if (Unattended() || commandLineOptions.asAdministrator || !ComposeMessage(message, action, canLogOn)) {
      ShowErrorMessage(owner, "You must have administrative privileges.");
      return false;
    }
    if (!canLogOn) {
      ShowErrorMessage(owner, message);
      return false;
    }
    if (impersonating) EndAdministratorLogon();  // the account logged on last is no administrator
    if (RunDialog("BECOMEADM", owner, BecomeAdminProc, reinterpret_cast<LPARAM>(message)) != IDOK) {
      WipePassword();
      context.exitCode = kExitCancelled;
      return false;
    }
    // A refused password, or an account that is no administrator, brings the dialog back.
    if (LogonAsAdministrator() == LogonFailed) {
      ShowErrorMessage(owner, "Error occured while loggin on.\r\nYou will have to log off, and log on as an Administrator.");
      return false;
    }
  }
}

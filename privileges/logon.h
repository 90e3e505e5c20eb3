// Makes sure the setup runs as an administrator, offering an administrator logon.
#pragma once
#include <windows.h>

#include "privileges/sspi_endpoint.h"

// True: go on (an administrator, the test failed on the way, or an administrator account is
// now logged on and impersonated). False: the user cancelled or the logon failed.
bool EnsureAdministrator(HWND owner, const char* action);

// The logon state, prepared by InitPrivileges.
constexpr int32_t kCredentialSize = 256;
extern bool useSspiLogon;  // NT 4.0 and 2000: an NTLM exchange instead of LogonUserA
extern bool impersonating;  // the thread impersonates a logged-on account
extern HANDLE logonToken;   // from LogonUserA
extern SspiEndpoint serverEndpoint;
extern char adminUserName[kCredentialSize];  // from BECOMEADM, trimmed
extern char adminPassword[kCredentialSize];  // from BECOMEADM, trimmed; wiped once the logon has used it

// Results of LogonAsAdministrator.
enum LogonResult { LogonFailed = 1, LogonRefused = 2, LoggedOn = 3 };

// Logs on with adminUserName and adminPassword and impersonates the account (LoggedOn, and
// impersonating is set). adminPassword is wiped on return, whatever the result.
int LogonAsAdministrator();
// Stops the impersonation and releases the logon.
void EndAdministratorLogon();

// The most BECOMEADM's edit fields take.
constexpr int kCredentialLimit = 240;

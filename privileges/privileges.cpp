#include "privileges/privileges.h"

#include "privileges/logon.h"
#include "privileges/security_functions.h"
#include "privileges/system_version.h"

void InitPrivileges() {
  LoadSecurityFunctions();
  InitServerEndpoint(serverEndpoint);
  impersonating = false;
  // Before XP, LogonUserA needs a privilege an administrator's own account lacks; an NTLM
  // exchange with the setup itself tests the password instead.
  uint32_t major = WindowsMajorVersion();
  useSspiLogon = major < 5 || (major == 5 && WindowsMinorVersion() == 0);
  logonToken = nullptr;
}

// Plays the users that Wine cannot: under Wine every logon succeeds and every user is an
// administrator. The fakes go into the setup's own security tables; everything else (tokens,
// impersonation, the thread token that the administrator test reads) is the real system's.
//
// Accounts: "Admin2" with password "right" is an administrator, "Plain" with "pass" is not;
// the process itself is an administrator or not as the test chooses. A logon gives a real
// impersonation token of its own, recognised again later by its token id.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "privileges/security_functions.h"

namespace fake {

struct Options {
  bool processIsAdministrator = false;
  bool impersonationFails = false;          // ImpersonateLoggedOnUser refuses (XP road, result 1)
  bool exchangeFails = false;               // AcceptSecurityContext fails outright (SSPI road, result 1)
  bool withImpersonateSecurityContext = true;
  bool threadTokenFails = false;            // OpenThreadToken refuses (the test is undetermined)
};

// What the fakes were given, for the test to examine.
struct Record {
  int logons = 0;  // LogonUserA calls, or credentials acquired with an identity
  std::string user, domain, password;
  ULONG userLength = 0, domainLength = 0, passwordLength = 0;
  int contextsDeleted = 0, credentialsFreed = 0;
  std::vector<std::string> steps;  // each exchange step: its side and the token it was given
};

// Replaces the tables' entries (both tables, SSPI marked available) and keeps the real ones
// to put back.
void Install(const Options& options);
void Restore();
Record& Recorded();

// The token id of the thread's impersonation token, 0 when it impersonates nobody.
LUID ThreadTokenId();
// The token id of the account's last logon (administrator or plain), 0 when none.
LUID LastTokenId(bool administrator);
bool SameId(LUID a, LUID b);

}  // namespace fake

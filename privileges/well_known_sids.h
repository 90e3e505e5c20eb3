// The well-known groups and accounts the setup names in its access lists, laid out as the
// system lays out a SID: revision 1, the number of sub-authorities, the identifier authority,
// then the sub-authorities. Constant, so nothing is allocated for them and nothing can fail.
#pragma once
#include <windows.h>

#include <stdint.h>

struct WellKnownSid {
  BYTE revision;
  BYTE subAuthorityCount;
  SID_IDENTIFIER_AUTHORITY authority;
  DWORD subAuthority[2];  // the first subAuthorityCount are used
};

extern const WellKnownSid kAdministratorsSid;  // S-1-5-32-544
extern const WellKnownSid kLocalSystemSid;     // S-1-5-18
extern const WellKnownSid kUsersSid;           // S-1-5-32-545
extern const WellKnownSid kEveryoneSid;        // S-1-1-0

// What the system's functions take. They only read a SID passed to them.
inline PSID AsSid(const WellKnownSid& sid) { return const_cast<WellKnownSid*>(&sid); }
// The bytes the SID takes, as GetLengthSid answers: always a multiple of 4.
inline int32_t SidLength(const WellKnownSid& sid) { return 8 + 4 * sid.subAuthorityCount; }

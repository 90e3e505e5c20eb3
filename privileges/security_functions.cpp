/*
 * Looks up Windows security and SSPI entry points by name at run time and stores them in two
 * global tables of function pointers. The AdvAPI32 table is filled by an explicit load, the SSPI
 * table on the first availability query, whose answer is then cached. The lookup fills consecutive
 * pointers, so each name list must keep the member order of its struct.
 */
#include "privileges/security_functions.h"

#include "privileges/system_version.h"
#include "support/windows_support.h"

SecurityFunctions securityFunctions;
bool securityFunctionsAvailable;
SspiFunctions sspiFunctions;
bool sspiTried;
bool sspiAvailable;

namespace {
// The entries' names, in the order of the tables.
const char kSecurityNames[] =
    "AccessCheck\0AddAccessAllowedAce\0AddAce\0AdjustTokenPrivileges\0AllocateAndInitializeSid\0CopySid\0"
    "FreeSid\0GetAce\0GetAclInformation\0GetLengthSid\0ImpersonateLoggedOnUser\0ImpersonateSelf\0"
    "InitializeAcl\0InitializeSecurityDescriptor\0IsValidSecurityDescriptor\0LogonUserA\0"
    "LookupPrivilegeValueA\0OpenProcessToken\0OpenThreadToken\0RevertToSelf\0SetSecurityDescriptorDacl\0"
    "SetSecurityDescriptorGroup\0SetSecurityDescriptorOwner\0SetSecurityInfo";
const char kProcessNames[] = "CreateProcessAsUserA\0DuplicateTokenEx";
const char kSspiNames[] =
    "AcceptSecurityContext\0AcquireCredentialsHandleA\0CompleteAuthToken\0DeleteSecurityContext\0"
    "FreeContextBuffer\0FreeCredentialsHandle\0ImpersonateSecurityContext\0InitializeSecurityContextA\0"
    "QuerySecurityPackageInfoA\0RevertSecurityContext";
constexpr int32_t kProcessCount = 2;
// The struct holds 26 pointers; less the two optional ones, 24 are required. The optional pair
// must stay last, because the main lookup fills the table from its start.
constexpr int32_t kSecurityCount = sizeof(SecurityFunctions) / sizeof(FARPROC) - kProcessCount;
constexpr int32_t kSspiCount = sizeof(SspiFunctions) / sizeof(FARPROC);
static_assert(kSecurityCount == 24 && kSspiCount == 10, "one name for every entry");
}  // namespace

void LoadSecurityFunctions() {
  securityFunctionsAvailable = false;
  if (HMODULE library = LoadSystemLibrary("AdvAPI32")) securityFunctionsAvailable = FillSecurityFunctions(library);
}

// The result of the optional lookup is dropped, so a missing process function does not make the
// group unavailable.
bool FillSecurityFunctions(HMODULE library) {
  // Functions the setup never calls still count: a system without one of them is taken
  // for a system without security.
  LookUpFunctions(library, kProcessNames, &securityFunctions.CreateProcessAsUserA, kProcessCount);
  return LookUpFunctions(library, kSecurityNames, &securityFunctions, kSecurityCount) == kSecurityCount;
}

const char* SspiLibraryName() {
  if (IsWindowsNT() && WindowsMajorVersion() == 4 && WindowsMinorVersion() == 0) return "security.dll";
  return "secur32.dll";
}

bool SspiAvailable() {
  if (sspiTried) return sspiAvailable;
  // Set before the load, so a failure is remembered too and the library is not searched for again.
  sspiTried = true;
  HMODULE library = LoadSystemLibrary(SspiLibraryName());
  if (!library) return false;  // and so on every later call
  sspiAvailable = FillSspiFunctions(library);
  return sspiAvailable;
}

bool FillSspiFunctions(HMODULE library) {
  int32_t found = LookUpFunctions(library, kSspiNames, &sspiFunctions, kSspiCount);
  // ImpersonateSecurityContext and RevertSecurityContext are optional: every use tests them.
  if (sspiFunctions.ImpersonateSecurityContext) --found;
  if (sspiFunctions.RevertSecurityContext) --found;
  // Optional hits were taken off above, so only required ones count: all ten found gives 10 - 2 =
  // 8, and one required entry missing gives 7 and false.
  return found == kSspiCount - 2;
}

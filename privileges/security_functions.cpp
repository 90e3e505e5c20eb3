#include "privileges/security_functions.h"

#include "privileges/system_version.h"
#include "support/function_lookup.h"
#include "support/windows_support.h"

SecurityFunctions securityFunctions;
bool securityFunctionsAvailable;
SspiFunctions sspiFunctions;
bool sspiTried;
bool sspiAvailable;

void LoadSecurityFunctions() {
  securityFunctionsAvailable = false;
  if (HMODULE library = LoadSystemLibrary("AdvAPI32")) securityFunctionsAvailable = FillSecurityFunctions(library);
}

bool FillSecurityFunctions(HMODULE library) {
  SecurityFunctions& t = securityFunctions;
  // Optional: every use tests them.
  QX_LOOK_UP(library, t, CreateProcessAsUserA);
  QX_LOOK_UP(library, t, DuplicateTokenEx);
  // Functions the setup never calls still count: a system without one of them is taken
  // for a system without security.
  return LookUpGroup(library, {QX_FUNCTION(t, AccessCheck), QX_FUNCTION(t, AddAccessAllowedAce),
                               QX_FUNCTION(t, AddAce), QX_FUNCTION(t, AdjustTokenPrivileges),
                               QX_FUNCTION(t, AllocateAndInitializeSid), QX_FUNCTION(t, CopySid),
                               QX_FUNCTION(t, FreeSid), QX_FUNCTION(t, GetAce), QX_FUNCTION(t, GetAclInformation),
                               QX_FUNCTION(t, GetLengthSid), QX_FUNCTION(t, ImpersonateLoggedOnUser),
                               QX_FUNCTION(t, ImpersonateSelf), QX_FUNCTION(t, InitializeAcl),
                               QX_FUNCTION(t, InitializeSecurityDescriptor),
                               QX_FUNCTION(t, IsValidSecurityDescriptor), QX_FUNCTION(t, LogonUserA),
                               QX_FUNCTION(t, LookupPrivilegeValueA), QX_FUNCTION(t, OpenProcessToken),
                               QX_FUNCTION(t, OpenThreadToken), QX_FUNCTION(t, RevertToSelf),
                               QX_FUNCTION(t, SetSecurityDescriptorDacl), QX_FUNCTION(t, SetSecurityDescriptorGroup),
                               QX_FUNCTION(t, SetSecurityDescriptorOwner), QX_FUNCTION(t, SetSecurityInfo)});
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
  SspiFunctions& t = sspiFunctions;
  // Optional: every use tests them.
  QX_LOOK_UP(library, t, ImpersonateSecurityContext);
  QX_LOOK_UP(library, t, RevertSecurityContext);
  return LookUpGroup(library, {QX_FUNCTION(t, AcceptSecurityContext), QX_FUNCTION(t, AcquireCredentialsHandleA),
                               QX_FUNCTION(t, CompleteAuthToken), QX_FUNCTION(t, DeleteSecurityContext),
                               QX_FUNCTION(t, FreeContextBuffer), QX_FUNCTION(t, FreeCredentialsHandle),
                               QX_FUNCTION(t, InitializeSecurityContextA), QX_FUNCTION(t, QuerySecurityPackageInfoA)});
}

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
  bool all = true;
  all &= QX_LOOK_UP(library, t, AccessCheck);
  all &= QX_LOOK_UP(library, t, AddAccessAllowedAce);
  all &= QX_LOOK_UP(library, t, AddAce);
  all &= QX_LOOK_UP(library, t, AdjustTokenPrivileges);
  all &= QX_LOOK_UP(library, t, AllocateAndInitializeSid);
  all &= QX_LOOK_UP(library, t, CopySid);
  all &= QX_LOOK_UP(library, t, FreeSid);
  all &= QX_LOOK_UP(library, t, GetAce);
  all &= QX_LOOK_UP(library, t, GetAclInformation);
  all &= QX_LOOK_UP(library, t, GetLengthSid);
  all &= QX_LOOK_UP(library, t, ImpersonateLoggedOnUser);
  all &= QX_LOOK_UP(library, t, ImpersonateSelf);
  all &= QX_LOOK_UP(library, t, InitializeAcl);
  all &= QX_LOOK_UP(library, t, InitializeSecurityDescriptor);
  all &= QX_LOOK_UP(library, t, IsValidSecurityDescriptor);
  all &= QX_LOOK_UP(library, t, LogonUserA);
  all &= QX_LOOK_UP(library, t, LookupPrivilegeValueA);
  all &= QX_LOOK_UP(library, t, OpenProcessToken);
  all &= QX_LOOK_UP(library, t, OpenThreadToken);
  all &= QX_LOOK_UP(library, t, RevertToSelf);
  all &= QX_LOOK_UP(library, t, SetSecurityDescriptorDacl);
  all &= QX_LOOK_UP(library, t, SetSecurityDescriptorGroup);
  all &= QX_LOOK_UP(library, t, SetSecurityDescriptorOwner);
  all &= QX_LOOK_UP(library, t, SetSecurityInfo);
  return all;
}

const char* SspiLibraryName() {
  if (IsWindowsNT() && WindowsMajorVersion() == 4 && WindowsMinorVersion() == 0) return "security.dll";
  return "secur32.dll";
}

bool SspiAvailable() {
  if (sspiTried) return sspiAvailable;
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
  bool all = true;
  all &= QX_LOOK_UP(library, t, AcceptSecurityContext);
  all &= QX_LOOK_UP(library, t, AcquireCredentialsHandleA);
  all &= QX_LOOK_UP(library, t, CompleteAuthToken);
  all &= QX_LOOK_UP(library, t, DeleteSecurityContext);
  all &= QX_LOOK_UP(library, t, FreeContextBuffer);
  all &= QX_LOOK_UP(library, t, FreeCredentialsHandle);
  all &= QX_LOOK_UP(library, t, InitializeSecurityContextA);
  all &= QX_LOOK_UP(library, t, QuerySecurityPackageInfoA);
  return all;
}

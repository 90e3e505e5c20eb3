#include "privileges/security_functions.h"

#include "privileges/system_version.h"
#include "support/windows_support.h"

SecurityFunctions securityFunctions;
bool securityFunctionsAvailable;
SspiFunctions sspiFunctions;
bool sspiTried;
bool sspiAvailable;

namespace {
// Stores the function of that name (null when the library lacks it) and counts it if found.
template <typename Function>
void LookUp(HMODULE library, const char* name, Function& entry, int& found) {
  entry = reinterpret_cast<Function>(GetProcAddress(library, name));
  if (entry) ++found;
}
}  // namespace

#define QX_LOOK_UP(table, name) LookUp(library, #name, table.name, found)

void LoadSecurityFunctions() {
  securityFunctionsAvailable = false;
  if (HMODULE library = LoadSystemLibrary("AdvAPI32")) securityFunctionsAvailable = FillSecurityFunctions(library);
}

bool FillSecurityFunctions(HMODULE library) {
  int found = 0;
  QX_LOOK_UP(securityFunctions, AccessCheck);
  QX_LOOK_UP(securityFunctions, AddAccessAllowedAce);
  QX_LOOK_UP(securityFunctions, AddAce);
  QX_LOOK_UP(securityFunctions, AdjustTokenPrivileges);
  QX_LOOK_UP(securityFunctions, AllocateAndInitializeSid);
  QX_LOOK_UP(securityFunctions, CopySid);
  QX_LOOK_UP(securityFunctions, FreeSid);
  QX_LOOK_UP(securityFunctions, GetAce);
  QX_LOOK_UP(securityFunctions, GetAclInformation);
  QX_LOOK_UP(securityFunctions, GetLengthSid);
  QX_LOOK_UP(securityFunctions, ImpersonateLoggedOnUser);
  QX_LOOK_UP(securityFunctions, ImpersonateSelf);
  QX_LOOK_UP(securityFunctions, InitializeAcl);
  QX_LOOK_UP(securityFunctions, InitializeSecurityDescriptor);
  QX_LOOK_UP(securityFunctions, IsValidSecurityDescriptor);
  QX_LOOK_UP(securityFunctions, LogonUserA);
  QX_LOOK_UP(securityFunctions, LookupPrivilegeValueA);
  QX_LOOK_UP(securityFunctions, OpenProcessToken);
  QX_LOOK_UP(securityFunctions, OpenThreadToken);
  QX_LOOK_UP(securityFunctions, RevertToSelf);
  QX_LOOK_UP(securityFunctions, SetSecurityDescriptorDacl);
  QX_LOOK_UP(securityFunctions, SetSecurityDescriptorGroup);
  QX_LOOK_UP(securityFunctions, SetSecurityDescriptorOwner);
  QX_LOOK_UP(securityFunctions, SetSecurityInfo);
  // Functions the setup never calls still count: a system without one of them is taken
  // for a system without security.
  return found == 24;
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
  int found = 0;
  // ImpersonateSecurityContext and RevertSecurityContext are optional: every use tests them.
  int optional = 0;
  QX_LOOK_UP(sspiFunctions, AcceptSecurityContext);
  QX_LOOK_UP(sspiFunctions, AcquireCredentialsHandleA);
  QX_LOOK_UP(sspiFunctions, CompleteAuthToken);
  QX_LOOK_UP(sspiFunctions, DeleteSecurityContext);
  QX_LOOK_UP(sspiFunctions, FreeContextBuffer);
  QX_LOOK_UP(sspiFunctions, FreeCredentialsHandle);
  LookUp(library, "ImpersonateSecurityContext", sspiFunctions.ImpersonateSecurityContext, optional);
  QX_LOOK_UP(sspiFunctions, InitializeSecurityContextA);
  QX_LOOK_UP(sspiFunctions, QuerySecurityPackageInfoA);
  LookUp(library, "RevertSecurityContext", sspiFunctions.RevertSecurityContext, optional);
  return found == 8;
}

#include "privileges/admin_check.h"

#include "privileges/security_functions.h"
#include "support/windows_support.h"

namespace {
constexpr DWORD kProbeAccess = 1;  // the one right the probe descriptor grants Administrators
constexpr int32_t kPrivilegeSetSize = 20;

// Asks AccessCheck whether token may have the probe right on a descriptor that grants it to
// Administrators only.
int32_t CheckAdministratorAccess(HANDLE token) {
  const SecurityFunctions& f = securityFunctions;
  int32_t answer = -1;
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!f.AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, &administrators))
    return -1;
  auto* descriptor = static_cast<PSECURITY_DESCRIPTOR>(GetMem(SECURITY_DESCRIPTOR_MIN_LENGTH));
  int32_t aclSize = static_cast<int32_t>(f.GetLengthSid(administrators)) + 16;
  auto* acl = static_cast<PACL>(GetMem(aclSize));
  if (descriptor && acl && f.InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) &&
      f.InitializeAcl(acl, aclSize, ACL_REVISION) &&
      f.AddAccessAllowedAce(acl, ACL_REVISION, kProbeAccess, administrators) &&
      f.SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE)) {
    f.SetSecurityDescriptorGroup(descriptor, administrators, FALSE);
    f.SetSecurityDescriptorOwner(descriptor, administrators, FALSE);
    if (f.IsValidSecurityDescriptor(descriptor)) {
      // Read only by AccessCheck, though its parameter's type does not say so.
      static const GENERIC_MAPPING kMapping = {kProbeAccess, kProbeAccess, kProbeAccess, kProbeAccess};
      uint8_t privileges[kPrivilegeSetSize] = {};
      DWORD privilegesLength = kPrivilegeSetSize;
      DWORD granted = 0;
      BOOL status = FALSE;
      if (f.AccessCheck(descriptor, token, kProbeAccess, const_cast<GENERIC_MAPPING*>(&kMapping),
                        reinterpret_cast<PPRIVILEGE_SET>(privileges), &privilegesLength, &granted, &status))
        answer = status ? 1 : 0;
    }
  }
  FreeMem(acl);
  FreeMem(descriptor);
  f.FreeSid(administrators);
  return answer;
}
}  // namespace

int32_t TestAdministrator() {
  const SecurityFunctions& f = securityFunctions;
  int32_t answer = -1;
  // A thread that impersonates a logon is judged by that logon, so that the account just
  // logged on is the one tested; otherwise the process's own context is impersonated to
  // give the thread a token to judge.
  HANDLE token = nullptr;
  if (!f.OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token)) {
    f.ImpersonateSelf(SecurityImpersonation);
    if (!f.OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token)) token = nullptr;
  }
  if (token) {
    answer = CheckAdministratorAccess(token);
    CloseHandle(token);
  }
  RevertToSelf();  // the static binding, present on every platform
  return answer;
}

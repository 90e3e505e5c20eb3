#include "privileges/admin_check.h"

#include "privileges/security_functions.h"
#include "privileges/well_known_sids.h"

namespace {
constexpr DWORD kProbeAccess = 1;  // the one right the probe descriptor grants Administrators
constexpr int32_t kPrivilegeSetSize = 20;

// Asks AccessCheck whether token may have the probe right on a descriptor that grants it to
// Administrators only: owner, group and the one entry of its DACL.
int32_t CheckAdministratorAccess(HANDLE token) {
  const SecurityFunctions& f = securityFunctions;
  PSID administrators = AsSid(kAdministratorsSid);
  SECURITY_DESCRIPTOR descriptor;
  // The list's header, one entry's header and mask, and the SID (two sub-authorities: the
  // whole of a WellKnownSid).
  constexpr int32_t kAclSize = sizeof(ACL) + 8 + sizeof(WellKnownSid);
  DWORD aclMemory[kAclSize / sizeof(DWORD)];
  auto* acl = reinterpret_cast<PACL>(aclMemory);
  if (!f.InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !f.InitializeAcl(acl, kAclSize, ACL_REVISION) ||
      !f.AddAccessAllowedAce(acl, ACL_REVISION, kProbeAccess, administrators) ||
      !f.SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE))
    return -1;
  f.SetSecurityDescriptorGroup(&descriptor, administrators, FALSE);
  f.SetSecurityDescriptorOwner(&descriptor, administrators, FALSE);
  if (!f.IsValidSecurityDescriptor(&descriptor)) return -1;
  // Read only by AccessCheck, though its parameter's type does not say so.
  static const GENERIC_MAPPING kMapping = {kProbeAccess, kProbeAccess, kProbeAccess, kProbeAccess};
  uint8_t privileges[kPrivilegeSetSize] = {};
  DWORD privilegesLength = kPrivilegeSetSize;
  DWORD granted = 0;
  BOOL status = FALSE;
  if (!f.AccessCheck(&descriptor, token, kProbeAccess, const_cast<GENERIC_MAPPING*>(&kMapping),
                     reinterpret_cast<PPRIVILEGE_SET>(privileges), &privilegesLength, &granted, &status))
    return -1;
  return status ? 1 : 0;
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

// The security a test's stand-in for the service gives its named block, as the service does:
// Administrators named as the owner, by which the setup and the uninstaller trust the block.
// Without it a block counts as made by somebody else first.
#pragma once
#include <windows.h>

struct AdministratorsOwnedBlock {
  AdministratorsOwnedBlock() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &owner);
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SetSecurityDescriptorOwner(&descriptor, owner, FALSE);
  }
  ~AdministratorsOwnedBlock() { FreeSid(owner); }
  AdministratorsOwnedBlock(const AdministratorsOwnedBlock&) = delete;
  AdministratorsOwnedBlock& operator=(const AdministratorsOwnedBlock&) = delete;

  PSID owner = nullptr;
  SECURITY_DESCRIPTOR descriptor = {};
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
};

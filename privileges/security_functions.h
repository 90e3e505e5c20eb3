// The security functions, looked up by name at run time because the oldest supported systems
// lack some of them: the access-control group of AdvAPI32 and the SSPI group. Each table is
// filled once and lives until the process ends; a group counts only when all its required
// members were found. Tests fill the tables with their own functions to play other users.
#pragma once
#include <windows.h>
#include <aclapi.h>
#define SECURITY_WIN32
#include <sspi.h>

#include <stdint.h>

// Entries are named after the functions they hold, by which QX_LOOK_UP fills them.
struct SecurityFunctions {
  decltype(&::AccessCheck) AccessCheck;
  decltype(&::AddAccessAllowedAce) AddAccessAllowedAce;
  decltype(&::AddAce) AddAce;
  decltype(&::AdjustTokenPrivileges) AdjustTokenPrivileges;
  decltype(&::AllocateAndInitializeSid) AllocateAndInitializeSid;
  decltype(&::CopySid) CopySid;
  decltype(&::FreeSid) FreeSid;
  decltype(&::GetAce) GetAce;
  decltype(&::GetAclInformation) GetAclInformation;
  decltype(&::GetLengthSid) GetLengthSid;
  decltype(&::ImpersonateLoggedOnUser) ImpersonateLoggedOnUser;
  decltype(&::ImpersonateSelf) ImpersonateSelf;
  decltype(&::InitializeAcl) InitializeAcl;
  decltype(&::InitializeSecurityDescriptor) InitializeSecurityDescriptor;
  decltype(&::IsValidSecurityDescriptor) IsValidSecurityDescriptor;
  decltype(&::LogonUserA) LogonUserA;
  decltype(&::LookupPrivilegeValueA) LookupPrivilegeValueA;
  decltype(&::OpenProcessToken) OpenProcessToken;
  decltype(&::OpenThreadToken) OpenThreadToken;
  decltype(&::RevertToSelf) RevertToSelf;
  decltype(&::SetSecurityDescriptorDacl) SetSecurityDescriptorDacl;
  decltype(&::SetSecurityDescriptorGroup) SetSecurityDescriptorGroup;
  decltype(&::SetSecurityDescriptorOwner) SetSecurityDescriptorOwner;
  decltype(&::SetSecurityInfo) SetSecurityInfo;
  // Optional, for the process that carries on under an administrator's logon: every use
  // tests them.
  decltype(&::CreateProcessAsUserA) CreateProcessAsUserA;
  decltype(&::DuplicateTokenEx) DuplicateTokenEx;
};

struct SspiFunctions {
  decltype(&::AcceptSecurityContext) AcceptSecurityContext;
  decltype(&::AcquireCredentialsHandleA) AcquireCredentialsHandleA;
  decltype(&::CompleteAuthToken) CompleteAuthToken;
  decltype(&::DeleteSecurityContext) DeleteSecurityContext;
  decltype(&::FreeContextBuffer) FreeContextBuffer;
  decltype(&::FreeCredentialsHandle) FreeCredentialsHandle;
  decltype(&::ImpersonateSecurityContext) ImpersonateSecurityContext;  // optional
  decltype(&::InitializeSecurityContextA) InitializeSecurityContextA;
  decltype(&::QuerySecurityPackageInfoA) QuerySecurityPackageInfoA;
  decltype(&::RevertSecurityContext) RevertSecurityContext;  // optional
};

extern SecurityFunctions securityFunctions;
extern bool securityFunctionsAvailable;  // all 24 required entries were found

extern SspiFunctions sspiFunctions;
extern bool sspiTried;      // the SSPI library has been looked for
extern bool sspiAvailable;  // the eight required SSPI entries were found

// Fills securityFunctions from "AdvAPI32"; run once at start-up.
void LoadSecurityFunctions();

// Loads the SSPI library on the first call; every call answers the cached availability.
bool SspiAvailable();

// Fill a table from a loaded library; true when every required entry was found.
bool FillSecurityFunctions(HMODULE library);
bool FillSspiFunctions(HMODULE library);

// The SSPI library of this system: "security.dll" on NT 4.0, "secur32.dll" everywhere else.
const char* SspiLibraryName();

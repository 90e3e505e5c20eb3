// The product's service, stopped through its named block or by the service manager, and
// deleted when its program is the product's.
#include "programs/brnq/removal.h"

#include <aclapi.h>

#include "integration/service_mapping.h"
#include "programs/brnq/removal_rules.h"
#include "support/function_lookup.h"
#include "support/text.h"

namespace {
// The two constants set the limit together, 100 * 100 ms = 10,000 ms; the failure text in
// StopThroughBlock says 10 seconds and has to change with them.
constexpr int kStopPolls = 100;  // of 100 ms each: 10 seconds
constexpr DWORD kPollMs = 100;

// The service control functions are looked up: the 9x family has none.
struct ServiceFunctions {
  decltype(&::OpenSCManagerA) OpenSCManagerA;
  decltype(&::OpenServiceA) OpenServiceA;
  decltype(&::QueryServiceConfigA) QueryServiceConfigA;
  decltype(&::QueryServiceStatus) QueryServiceStatus;
  decltype(&::ControlService) ControlService;
  decltype(&::DeleteService) DeleteService;
  decltype(&::CloseServiceHandle) CloseServiceHandle;
};

bool LoadServiceFunctions(ServiceFunctions& f) {
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  if (!advapi) return false;
  return LookUpGroup(
      advapi, {QX_FUNCTION(f, OpenSCManagerA), QX_FUNCTION(f, OpenServiceA), QX_FUNCTION(f, QueryServiceConfigA),
           QX_FUNCTION(f, QueryServiceStatus), QX_FUNCTION(f, ControlService), QX_FUNCTION(f, DeleteService),
           QX_FUNCTION(f, CloseServiceHandle)});
}

// The service picks the name of its block by the same test, NT with major version 5 or higher.
// Both sides must agree, or the block is not found: NT 4.0 gives no prefix, NT 5.0 the global one.
bool UsesGlobalNames() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5;
}

// Whether the kernel object's owner is Administrators (S-1-5-32-544) or the system (S-1-5-18),
// as the service makes its block; true where the system keeps no owners (the 9x family).
bool MadeByAdministrators(HANDLE object) {
  if (GetVersion() >= 0x80000000) return true;  // the 9x family
  decltype(&::GetSecurityInfo) getSecurityInfo;
  if (!LookUpFunction(GetModuleHandleA("advapi32.dll"), "GetSecurityInfo", getSecurityInfo)) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (getSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  static const BYTE administrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
  static const BYTE system[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  const BYTE* sid = static_cast<const BYTE*>(owner);
  // owner points into descriptor, so the comparison has to come before LocalFree. The
  // sub-authority count, sid[1], is checked first because it fixes the SID's length, 8 + 4 * count
  // bytes: 16 for 2, 12 for 1. MemEqual thus does not read past a shorter SID.
  bool made = sid && ((sid[1] == 2 && MemEqual(sid, administrators, sizeof administrators)) ||
                      (sid[1] == 1 && MemEqual(sid, system, sizeof system)));
  LocalFree(descriptor);
  return made;
}
}  // namespace

void Removal::StopThroughBlock(const char* serviceName) {
  char name[256];
  StrCopy(name, UsesGlobalNames() ? QX_SERVICE_MAPPING_GLOBAL : "");
  if (!StrAppend(name, sizeof name, serviceName) || !StrAppend(name, sizeof name, QX_SERVICE_MAPPING_SUFFIX)) return;
  // READ_CONTROL lets MadeByAdministrators read the owner; without it the block would be taken for
  // somebody else's.
  HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE | READ_CONTROL, FALSE, name);
  if (!mapping) return;  // not running
  if (!MadeByAdministrators(mapping)) {  // somebody else's block under the service's name
    CloseHandle(mapping);
    return;
  }
  auto* block = static_cast<ServiceMapping*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(ServiceMapping)));
  if (block) {
    volatile ServiceMapping* shared = block;
    // polls runs on through both loops, so together they wait 10 seconds at most: a title that
    // appears after 30 polls leaves 70 for the stop. The title is awaited first because a starting
    // service sets keepRunning to 1 before it writes the title's first character, and would
    // overwrite a 0 stored earlier.
    int polls = 0;
    while (!shared->serviceTitle[0] && polls++ < kStopPolls) Sleep(kPollMs);  // a service just starting
    shared->keepRunning = 0;
    while (!shared->stopped && polls++ < kStopPolls) Sleep(kPollMs);
    if (!shared->stopped) {
      char title[sizeof block->serviceTitle + 1];
      MemCopy(title, block->serviceTitle, sizeof block->serviceTitle);
      title[sizeof block->serviceTitle] = 0;  // the block's text need not end in a zero
      Fail(title, " (the service did not stop within 10 seconds)");
    }
    UnmapViewOfFile(block);
  }
  CloseHandle(mapping);
}

void Removal::RemoveService(const char* serviceName) {
  const char* programFolder = ProgramFolder();
  ServiceFunctions f;
  if (!LoadServiceFunctions(f)) return;  // no service manager: no service either
  SC_HANDLE manager = f.OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) {
    Fail("the service ", serviceName);
    return;
  }
  SC_HANDLE service =
      f.OpenServiceA(manager, serviceName, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_STOP | DELETE);
  if (!service) {
    if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) Fail("the service ", serviceName);
    f.CloseServiceHandle(manager);
    return;
  }
  // The call puts the configuration's strings in this buffer too, and lpBinaryPathName points into
  // it, so the buffer must outlive the check below.
  alignas(QUERY_SERVICE_CONFIGA) BYTE buffer[8192];
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
  DWORD needed = 0;
  // A failed query also gives false: a service whose program cannot be read is neither stopped nor
  // deleted.
  bool ours = f.QueryServiceConfigA(service, config, sizeof buffer, &needed) && config->lpBinaryPathName &&
              IsProductProgram(config->lpBinaryPathName, programFolder, serviceName);
  if (!ours) {
    report_.failed.Add(serviceName, " (a service whose program is not in the product's folder)");
  } else {
    SERVICE_STATUS status = {};
    if (f.QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED)
      f.ControlService(service, SERVICE_CONTROL_STOP, &status);
    // The stop control returns before the service has ended. The wait also finishes when the limit
    // is reached or a query fails, and the deletion is tried all the same.
    for (int polls = 0;
         polls < kStopPolls && f.QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED;
         ++polls)
      Sleep(kPollMs);
    // DeleteService only marks the service; it goes once it has stopped and every handle to it is
    // closed, including the one closed below. One that is marked already therefore counts as done.
    if (!f.DeleteService(service) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
      Fail("the service ", serviceName);
  }
  f.CloseServiceHandle(service);
  f.CloseServiceHandle(manager);
}

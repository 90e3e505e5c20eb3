#include "integration/service_journal.h"

#include <windows.h>

#include "core/install_journal.h"
#include "support/function_lookup.h"
#include "support/text.h"
#include "support/windows_support.h"

namespace {
constexpr DWORD kStopWaitMs = 15000;
constexpr DWORD kConfigRoom = 8192;

// The service control functions the undo needs, looked up when first used.
struct UndoFunctions {
  decltype(&::OpenSCManagerA) OpenSCManagerA;
  decltype(&::OpenServiceA) OpenServiceA;
  decltype(&::QueryServiceConfigA) QueryServiceConfigA;
  decltype(&::QueryServiceStatus) QueryServiceStatus;
  decltype(&::ControlService) ControlService;
  decltype(&::StartServiceA) StartServiceA;
  decltype(&::DeleteService) DeleteService;
  decltype(&::ChangeServiceConfigA) ChangeServiceConfigA;
  decltype(&::CloseServiceHandle) CloseServiceHandle;
} f;
bool loaded, usable;

bool Load() {
  if (!loaded) {
    loaded = true;
    HMODULE library = LoadSystemLibrary("ADVAPI32.DLL");
    if (library) {
      usable = LookUpGroup(
          library,
          {QX_FUNCTION(f, OpenSCManagerA), QX_FUNCTION(f, OpenServiceA), QX_FUNCTION(f, QueryServiceConfigA),
           QX_FUNCTION(f, QueryServiceStatus), QX_FUNCTION(f, ControlService), QX_FUNCTION(f, StartServiceA),
           QX_FUNCTION(f, DeleteService), QX_FUNCTION(f, ChangeServiceConfigA), QX_FUNCTION(f, CloseServiceHandle)});
    }
  }
  return usable;
}

// The service opened with access; null when there is none (or no service manager).
SC_HANDLE OpenNamed(const char* name, DWORD access, SC_HANDLE& manager) {
  manager = nullptr;
  if (!Load()) return nullptr;
  manager = f.OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return nullptr;
  SC_HANDLE service = f.OpenServiceA(manager, name, access);
  if (!service) {
    f.CloseServiceHandle(manager);
    manager = nullptr;
  }
  return service;
}

void CloseBoth(SC_HANDLE service, SC_HANDLE manager) {
  if (service) f.CloseServiceHandle(service);
  if (manager) f.CloseServiceHandle(manager);
}

// Stops the service and waits until it has stopped (its program is then free to replace).
void StopAndWait(SC_HANDLE service) {
  SERVICE_STATUS status = {};
  f.ControlService(service, SERVICE_CONTROL_STOP, &status);
  for (DWORD waited = 0; waited < kStopWaitMs; waited += 100) {
    if (!f.QueryServiceStatus(service, &status) || status.dwCurrentState == SERVICE_STOPPED) break;
    Sleep(100);
  }
  Sleep(300);  // lets its process end
}
}  // namespace

void NoteServiceStopped(const char* name) { NoteInJournal({JournalKind::ServiceStopped, name, "", 0, nullptr, 0}); }

void NoteServiceChange(const char* name) {
  if (!InstallJournalActive()) return;
  SC_HANDLE manager;
  SC_HANDLE service = OpenNamed(name, SERVICE_QUERY_CONFIG, manager);
  if (!service) {
    NoteInJournal({JournalKind::ServiceCreated, name, "", 0, nullptr, 0});
    return;
  }
  auto* config = static_cast<QUERY_SERVICE_CONFIGA*>(GetMem(kConfigRoom));
  DWORD needed = 0;
  if (config && f.QueryServiceConfigA(service, config, kConfigRoom, &needed)) {
    const char* program = config->lpBinaryPathName ? config->lpBinaryPathName : "";
    uint32_t kinds = config->dwStartType | config->dwErrorControl << 4 | config->dwServiceType << 8;
    NoteInJournal({JournalKind::ServiceReconfigured, name, config->lpDisplayName ? config->lpDisplayName : "", kinds,
                   reinterpret_cast<const uint8_t*>(program), static_cast<uint32_t>(StrLen(program) + 1)});
  }
  FreeMem(config);
  CloseBoth(service, manager);
}

bool UndoServiceRecord(const JournalRecord& record) {
  SC_HANDLE manager;
  constexpr DWORD kAccess = SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG | DELETE;
  SC_HANDLE service = OpenNamed(record.path, kAccess, manager);
  if (!service) return true;  // nothing left to put back
  if (record.kind == JournalKind::ServiceStopped) {
    // Waited for, so that what follows (a setup's question to a running service) finds it.
    SERVICE_STATUS status = {};
    if (f.StartServiceA(service, 0, nullptr))
      for (DWORD waited = 0; waited < kStopWaitMs; waited += 100) {
        if (!f.QueryServiceStatus(service, &status) || status.dwCurrentState != SERVICE_START_PENDING) break;
        Sleep(100);
      }
  } else {
    StopAndWait(service);
    if (record.kind == JournalKind::ServiceCreated) {
      f.DeleteService(service);
    } else if (record.dataSize && record.data[record.dataSize - 1] == 0) {
      f.ChangeServiceConfigA(service, record.type >> 8, record.type & 15, (record.type >> 4) & 15,
                             reinterpret_cast<const char*>(record.data), nullptr, nullptr, nullptr, nullptr, nullptr,
                             record.other[0] ? record.other : nullptr);
    }
  }
  CloseBoth(service, manager);
  return true;
}

#include "integration/services.h"

#include "core/exit_codes.h"
#include "core/registry.h"
#include "core/run_log.h"
#include "core/setup_context.h"
#include "integration/service_journal.h"
#include "privileges/folder_security.h"
#include "privileges/system_version.h"
#include "support/function_lookup.h"
#include "support/text.h"
#include "support/windows_support.h"
#include "ui/message_box.h"

ServiceFunctions serviceFunctions;
bool serviceFunctionsAvailable;

namespace {
constexpr int32_t kCommandSize = 512;
constexpr int32_t kMappingNameSize = 256;
constexpr int32_t kQuestionSize = 256;
constexpr int kQuestionIcon = 151;
constexpr int kStopPolls = 100;
const char kQuestionTail[] =
    " Service is currently running.\r\n\r\nThe Installer must shut this service down in order to continue.";
static_assert(sizeof "The " - 1 + sizeof(ServiceMapping::serviceTitle) + sizeof kQuestionTail <= kQuestionSize,
              "the question fits its buffer with the longest title");

constexpr DWORD kServiceAccess = STANDARD_RIGHTS_REQUIRED | SERVICE_CHANGE_CONFIG | SERVICE_START;
constexpr DWORD kRestartDelayMs = 20000;
constexpr DWORD kFailureResetSeconds = 180;

// A double quote + programDir + name + ".exe" + a double quote, then a blank and the
// arguments when there are any (a null arguments ends the list of pieces); false when it
// would not fit.
bool ProgramCommand(char* out, const char* name, const char* arguments) {
  return StrJoin(out, kCommandSize, "\"", context.programDir, name, ".exe\"", arguments ? " " : nullptr, arguments,
                 nullptr);
}

void SetDescriptionAndFailureActions(const ServiceFunctions& f, SC_HANDLE service, const char* description) {
  SERVICE_DESCRIPTIONA text = {const_cast<char*>(description)};
  f.ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &text);

  // Read only by the system, though the record's type does not say so.
  static const SC_ACTION kActions[4] = {{SC_ACTION_RESTART, kRestartDelayMs},
                                        {SC_ACTION_RESTART, kRestartDelayMs},
                                        {SC_ACTION_RESTART, kRestartDelayMs},
                                        {SC_ACTION_NONE, 0}};
  SERVICE_FAILURE_ACTIONSA failure = {};
  failure.dwResetPeriod = kFailureResetSeconds;
  failure.cActions = 4;
  failure.lpsaActions = const_cast<SC_ACTION*>(kActions);
  f.ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
}

// The existing service reconfigured, or a new one; null when neither worked.
SC_HANDLE ConfigureService(const ServiceFunctions& f, SC_HANDLE manager, const char* name, const char* displayName,
                           const char* programPath) {
  NoteServiceChange(name);
  SC_HANDLE service = f.OpenServiceA(manager, name, kServiceAccess);
  if (service) {
    if (f.ChangeServiceConfigA(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_IGNORE,
        programPath, nullptr, nullptr, nullptr, nullptr, nullptr, displayName))
      return service;
    DWORD error = GetLastError();
    f.CloseServiceHandle(service);
    SetLastError(error);
    return nullptr;  // a service that cannot be reconfigured counts as absent
  }
  return f.CreateServiceA(manager, name, displayName, kServiceAccess, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                          SERVICE_ERROR_IGNORE, programPath, nullptr, nullptr, nullptr, nullptr, nullptr);
}
}  // namespace

void LoadServiceFunctions() {
  serviceFunctionsAvailable = false;
  if (HMODULE library = LoadSystemLibrary("ADVAPI32.DLL")) serviceFunctionsAvailable = FillServiceFunctions(library);
}

bool FillServiceFunctions(HMODULE library) {
  ServiceFunctions& t = serviceFunctions;
  // ChangeServiceConfig2A is optional (NT 4.0 lacks it): every use tests it.
  QX_LOOK_UP(library, t, ChangeServiceConfig2A);
  return LookUpGroup(library,
                     {QX_FUNCTION(t, ChangeServiceConfigA), QX_FUNCTION(t, CloseServiceHandle),
                      QX_FUNCTION(t, CreateServiceA), QX_FUNCTION(t, DeleteService), QX_FUNCTION(t, OpenSCManagerA),
                      QX_FUNCTION(t, OpenServiceA), QX_FUNCTION(t, StartServiceA)});
}

bool InstallNtService(const char* name, const char* displayName, const char* programPath, const char* description) {
  if (!serviceFunctionsAvailable) return false;
  const ServiceFunctions& f = serviceFunctions;
  SC_HANDLE manager = f.OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
  if (!manager) return false;
  SC_HANDLE service = ConfigureService(f, manager, name, displayName, programPath);
  DWORD error = GetLastError();  // the refusal, kept past the closing of the manager
  if (service) {
    if (f.ChangeServiceConfig2A) SetDescriptionAndFailureActions(f, service, description);
    LogLine("Service installed: ", name, " ", programPath);
    // A service that does not start is still installed.
    LogLine("Service ", name, f.StartServiceA(service, 0, nullptr) ? " started" : " not started");
    f.CloseServiceHandle(service);
  }
  f.CloseServiceHandle(manager);
  if (!service) SetLastError(error);
  return service != nullptr;  // installed when a handle was held, started or not
}

void InstallService(const char* name, const char* displayName, const char* description) {
  if (!IsWindowsNT()) {
    RegisterRunEntry(name, nullptr, true, true);
    return;
  }
  char programPath[kCommandSize];
  if (!ProgramCommand(programPath, name, nullptr)) return;
  if (InstallNtService(name, displayName, programPath, description)) {
    RecordInstalled(Services, name, name);
    return;
  }
  // The product needs its service: the install fails with the refusal, and is undone.
  char text[kCommandSize];
  DWORD error = GetLastError();
  StrJoin(text, kCommandSize, "The ", displayName, " service cannot be installed.", nullptr);
  ShowWindowsError(context.mainWindow, text, error);
  context.exitCode = kExitFailed;
}

void RegisterRunEntry(const char* name, const char* arguments, bool runServices, bool startNow) {
  char command[kCommandSize];
  if (!ProgramCommand(command, name, arguments)) return;

  char keyPath[kCommandSize];
  StrJoin(keyPath, kCommandSize, "Software\\Microsoft\\Windows\\CurrentVersion\\", runServices ? "RunServices" : "Run",
          nullptr);
  WriteRegistryText(HKEY_LOCAL_MACHINE, keyPath, name, command);

  char recordName[kCommandSize];
  char valuePath[kCommandSize];
  if (StrJoin(recordName, kCommandSize, "Run.", name, nullptr) &&
      StrJoin(valuePath, kCommandSize, keyPath, "\\", name, nullptr))
    RecordInstalled(Values, recordName, valuePath);

  if (startNow) RunProgram(command);
}

bool OpenServiceMapping(const char* serviceName, ServiceMappingHandle& mapping) {
  mapping.mapping = nullptr;
  mapping.view = nullptr;
  char name[kMappingNameSize];
  if (!StrJoin(name, kMappingNameSize, IsWindowsNT() && WindowsMajorVersion() >= 5 ? QX_SERVICE_MAPPING_GLOBAL : "",
               serviceName, QX_SERVICE_MAPPING_SUFFIX, nullptr))
    return false;
  mapping.mapping = OpenFileMappingA(FILE_MAP_WRITE | READ_CONTROL, FALSE, name);
  if (!mapping.mapping) return false;
  // Made by somebody else than the service (a user who took the name first): not trusted.
  if (!OwnedByAdministrators(mapping.mapping)) {
    CloseServiceMapping(mapping);
    return false;
  }
  void* view = MapViewOfFile(mapping.mapping, FILE_MAP_WRITE, 0, 0, sizeof(ServiceMapping));
  mapping.view = static_cast<ServiceMapping*>(view);
  if (!mapping.view) CloseServiceMapping(mapping);  // closes the mapping handle
  return mapping.view;
}

void CloseServiceMapping(ServiceMappingHandle& mapping) {
  if (mapping.view) UnmapViewOfFile(mapping.view);
  if (mapping.mapping) CloseHandle(mapping.mapping);
  mapping.view = nullptr;
  mapping.mapping = nullptr;
}

bool StopRunningService(const char* serviceName) {
  ServiceMappingHandle mapping;
  if (!OpenServiceMapping(serviceName, mapping)) return true;  // no instance is running

  // The title belongs to another process: it is read within its 64 bytes, zero or not.
  char title[sizeof mapping.view->serviceTitle + 1];
  MemCopy(title, mapping.view->serviceTitle, sizeof mapping.view->serviceTitle);
  title[sizeof mapping.view->serviceTitle] = 0;

  char question[kQuestionSize];
  StrJoin(question, kQuestionSize, "The ", title, kQuestionTail, nullptr);
  if (ShowMessageBox(context.mainWindow, question, "Continue", "Cancel", nullptr, 1, kQuestionIcon) != 1) {
    context.exitCode = kExitCancelled;
    CloseServiceMapping(mapping);
    return false;
  }

  NoteServiceStopped(serviceName);
  volatile ServiceMapping* block = mapping.view;
  block->keepRunning = 0;
  for (int poll = 0; poll < kStopPolls; ++poll) {
    if (block->stopped) {
      CloseServiceMapping(mapping);
      LogLine("Service stopped: ", serviceName);
      Sleep(300);  // lets the service's process end
      return true;
    }
    Sleep(100);
  }
  CloseServiceMapping(mapping);
  ShowErrorMessage(context.mainWindow,
                   "The Installer failed to shut down the service within 10 seconds.\r\n\r\n"
                   "Reboot your computer, then run Setup again immediately after reboot.");
  return false;
}

// The product's Windows service (or its RunServices entry on the 9x family), and the
// shutdown of a running instance through its shared block.
#pragma once
#include <windows.h>

#include "integration/service_mapping.h"

// The service control functions, looked up by name once at start-up. ChangeServiceConfig2A
// is optional; the others are all required for the table to count as usable.
struct ServiceFunctions {
  decltype(&::ChangeServiceConfigA) ChangeServiceConfigA;
  decltype(&::ChangeServiceConfig2A) ChangeServiceConfig2A;
  decltype(&::CloseServiceHandle) CloseServiceHandle;
  decltype(&::CreateServiceA) CreateServiceA;
  decltype(&::DeleteService) DeleteService;
  decltype(&::OpenSCManagerA) OpenSCManagerA;
  decltype(&::OpenServiceA) OpenServiceA;
  decltype(&::StartServiceA) StartServiceA;
};
extern ServiceFunctions serviceFunctions;
extern bool serviceFunctionsAvailable;

// Fills serviceFunctions from "ADVAPI32.DLL"; run once at start-up.
void LoadServiceFunctions();
// Fills the table from a loaded library; true when every required entry was found.
bool FillServiceFunctions(HMODULE library);
bool InstallNtService(const char* name, const char* displayName, const char* programPath,
                      const char* description);
void RegisterRunEntry(const char* name, const char* arguments, bool runServices, bool startNow);
// A service that cannot be created or reconfigured shows why and sets the run's exit code to
// failed, which the install sequence then undoes.
void InstallService(const char* name, const char* displayName, const char* description);

struct ServiceMappingHandle {
  HANDLE mapping;
  ServiceMapping* view;
};
bool OpenServiceMapping(const char* serviceName, ServiceMappingHandle& mapping);
void CloseServiceMapping(ServiceMappingHandle& mapping);
bool StopRunningService(const char* serviceName);  // true when setup may go on

// The product's Windows service (or its RunServices entry on the 9x family), and the
// shutdown of a running instance through its shared block.
#pragma once
#include <windows.h>

#include "integration/service_mapping.h"

void LoadServiceFunctions();
bool InstallNtService(const char* name, const char* displayName, const char* programPath, const char* description);
void RegisterRunEntry(const char* name, const char* arguments, bool runServices, bool startNow);
void InstallService(const char* name, const char* displayName, const char* description);

struct ServiceMappingHandle {
  HANDLE mapping;
  ServiceMapping* view;
};
bool OpenServiceMapping(const char* serviceName, ServiceMappingHandle& mapping);
void CloseServiceMapping(ServiceMappingHandle& mapping);
bool StopRunningService(const char* serviceName);  // true when setup may go on

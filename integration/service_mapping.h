// The 76-byte named block through which a running service is asked to stop. One definition
// for the setup and the service program. Portable.
#pragma once
#include <stdint.h>

#pragma pack(push, 1)
struct ServiceMapping {
  uint8_t keepRunning;  // the service sets 1; the setup writes 0 to ask it to stop
  uint8_t stopped;      // the service sets it non-zero once it has shut down
  uint8_t reserved[10];
  char serviceTitle[64];  // the service's display name; not always zero-terminated
};
#pragma pack(pop)
static_assert(sizeof(ServiceMapping) == 76, "service mapping layout");

#define QX_SERVICE_MAPPING_SUFFIX ".ServiceMapping"
#define QX_SERVICE_MAPPING_GLOBAL "Global\\"  // prefix on the NT family from version 5 on

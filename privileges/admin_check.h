// Whether the thread's security context belongs to a member of the Administrators group.
#pragma once
#include <stdint.h>

// 1: an administrator, 0: not, -1: undetermined (the test failed on the way). Judges the logon
// the thread impersonates, or else the process's own context. Only valid when
// securityFunctionsAvailable; the thread impersonates nobody afterwards.
int32_t TestAdministrator();

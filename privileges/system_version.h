// Which Windows this is, asked of the system once and answered from a cache.
#pragma once
#include <stdint.h>

bool IsWindowsNT();
uint32_t WindowsMajorVersion();
uint32_t WindowsMinorVersion();

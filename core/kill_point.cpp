#include "core/kill_point.h"

void KillPoint(const char*, uint32_t) {}

#include "privileges/privileges.h"

// Placeholder until the security functions exist.
void InitPrivileges() {}

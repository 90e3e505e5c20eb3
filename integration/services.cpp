#include "integration/services.h"

// Placeholder until the service functions exist.
void LoadServiceFunctions() {}

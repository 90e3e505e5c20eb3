#include "ui/directories.h"

// Placeholder until the directories dialog exists.
void LoadFreeSpaceFunction() {}

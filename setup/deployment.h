// What makes a setup deployable without a person: its command line, the run's log, the
// product's lock, and the result each run ends with.
#pragma once
#include "core/command_line.h"

// Reads the command line, opens the log and takes the product's lock, before anything is
// written. False: the run ends here, context.exitCode says why (help shown: 0).
bool StartRun();

// The last lines of the log, how the run ended and its exit code; then the lock goes.
void FinishRun();

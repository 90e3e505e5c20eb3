// Points of a run at which a test build can end the process at once, as a kill would, to show
// what the next run finds. The shipped programs link the version that does nothing.
#pragma once
#include <stdint.h>

// point names the place ("noting": record number is about to be written, the step before it
// done; "record": record number was just written to the journal; "commit":
// the journal is marked committed and number of its set-aside files are gone).
void KillPoint(const char* point, uint32_t number);

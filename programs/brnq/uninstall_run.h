// What makes the uninstaller deployable without a person: its options, its log, the
// product's lock, and the exit code it ends with.
#pragma once
#include <stdint.h>

// Reads the command line and sets the run's mode; false when an option is not understood (the
// run goes on only as far as saying so).
bool ReadUninstallOptions();

// Opens the log (the named one, or in an unattended run one in the setup's own folder, else
// in the temporary folder) and takes the product's lock. 0: go on; otherwise the exit code to end with, said already.
uint32_t StartUninstallRun(const char* registryName, bool optionsUnderstood);

// Logs the exit code, lets the lock go and returns the code.
uint32_t EndUninstallRun(uint32_t code);

// The uninstaller's message box, or in an unattended run a line of the log and the answer
// that goes on: Yes to a question, OK otherwise.
int Ask(const char* text, unsigned style);
extern char caption[];

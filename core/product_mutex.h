// The machine-wide mutex that a setup and the uninstaller of one product hold for their whole
// run, so that neither starts while the other, or a second of its own kind, is at work.
#pragma once
#include <stdint.h>

constexpr int32_t kProductMutexNameSize = 200;

// "Global\QX Software Setup " + registryName, a backslash in it turned into "_" (a mutex name
// may hold none but the namespace's); without the namespace where the system has none.
void ProductMutexName(const char* registryName, bool global, char* out);

// True: this process holds the product's mutex until it ends. False: another process does.
bool TakeProductMutex(const char* registryName);
// Lets the mutex go: for a process that hands its run on to another, which takes it itself.
void ReleaseProductMutex();

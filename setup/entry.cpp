// The setup program's own entry point: no C runtime. Module finalisation never runs; the
// process ends directly, with the exit code the run left in the context.
#include <windows.h>

#include "core/setup_context.h"
#include "setup/startup.h"
#include "support/windows_support.h"
#include "ui/setup_screen.h"

extern "C" void SetupEntry() {
  RestrictDllSearch();  // before anything can load a library
  moduleInstance = GetModuleHandleA(nullptr);
  InitModules();
  SetupMain(CreateProductDescriptor());
  AwaitSetupScreen();  // after an early failure the picture may still be being drawn
  ExitProcess(context.exitCode);
}

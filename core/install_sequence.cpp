/*
 * Ends the setup at once by posting the main window its close command.
 */
#include "core/install_sequence.h"

#include "core/setup_context.h"
#include "core/startup.h"

void RunInstallSequence(HWND) { EndSetup(); }

void EndSetup() { PostMessageA(context.mainWindow, WM_COMMAND, CMD_CLOSE_SETUP, 0); }

// Once an administrator has logged on, the install goes on in a process of that logon: the
// ordinary user who started the setup owns this process and could open it and take the
// administrator's token from it, but cannot open the process started here.
#pragma once
#include <windows.h>

#include <stdint.h>

// Starts this setup again under the logon the thread impersonates, with this run's command
// line and kAsAdministratorOption, its process and thread open to Administrators and SYSTEM
// only; ends the logon here, waits for the new process (dispatching this thread's messages
// meanwhile) and answers its exit code. kExitFailed when it could not be started (told to
// owner first); kInstallHere, with the logon kept, where the system lets no process here start
// one with another logon's token (ERROR_PRIVILEGE_NOT_HELD) or lacks the call.
constexpr uint32_t kInstallHere = 0xFFFFFFFF;
uint32_t RunInAdministratorProcess(HWND owner);

// The access list of that process and its thread: all access for Administrators and for
// SYSTEM, nothing for anyone else. Null when it cannot be built; FreeMem releases it.
PACL BuildAdministratorProcessAcl();

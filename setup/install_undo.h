// All or nothing: the run's journal begun before the first change, undone on a failure or a
// cancel, dropped on success, and a killed run's journal undone at the next start.
#pragma once
#include <windows.h>
#include <stdint.h>

// A journal that a killed run left is undone first (before the earlier installation is read).
void RecoverInterruptedInstall();
// Begins the run's journal; restart-time deletions queued for the install folders are dropped.
// False, after the refusal's message, when the journal cannot be kept: the install must stop.
bool StartInstallJournal();
// Puts the machine back; steps that wait for the restart are reported. exitCode: the run's.
void UndoInstall(HWND window, uint32_t exitCode);
void CommitInstall();

// For the setup window: true when message (a close request, or the session's end) comes
// during the copy and is refused; at the session's forced end the copy stops and is undone.
bool HoldEndDuringCopy(HWND window, UINT message, WPARAM wParam);

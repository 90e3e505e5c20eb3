#include "setup/install_undo.h"

#include "core/install_journal.h"
#include "core/run_log.h"
#include "core/setup_context.h"
#include "install/journal_undo.h"
#include "integration/service_journal.h"
#include "setup/step_refusal.h"
#include "support/function_lookup.h"
#include "support/text.h"
#include "support/windows_support.h"
#include "ui/message_box.h"
#include "ui/progress_dialog.h"

namespace {
const char kSessionManagerKey[] = "System\\CurrentControlSet\\Control\\Session Manager";
const char kPendingValue[] = "PendingFileRenameOperations";
const char kWaitsForRestart[] =
    "Some files are in use and could not be put back yet.\r\n\r\n"
    "Restart your computer to complete the removal of the installation.";

// A restart-time deletion that an earlier uninstall queued for the install folders would take
// the files of this install at the next restart.
void DropPendingDeletions() {
  // Asks for the size, reads the list, filters it in place and writes it back only if it shrank.
  // If the key cannot be opened, the list stays as it is and the install goes on.
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, kPendingValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0 &&
      type == REG_MULTI_SZ) {
    char* list = static_cast<char*>(GetMem(static_cast<int32_t>(size + 2)));
    // A list that has grown since the size was asked no longer fits; the read then fails and
    // nothing is rewritten.
    if (list && RegQueryValueExA(key, kPendingValue, nullptr, &type, reinterpret_cast<BYTE*>(list), &size) ==
                    ERROR_SUCCESS) {
      const char* folders[] = {context.programDir, context.dataDir};
      uint32_t kept = DropPendingOperationsIn(list, size, folders, 2);
      if (kept < size) {
        // With kept at 1 only the list's closing null is left, so the value goes altogether.
        if (kept <= 1)
          RegDeleteValueA(key, kPendingValue);
        else
          RegSetValueExA(key, kPendingValue, 0, REG_MULTI_SZ, reinterpret_cast<BYTE*>(list), kept);
      }
    }
    FreeMem(list);
  }
  RegCloseKey(key);
}
}  // namespace

void RecoverInterruptedInstall() { RecoverInstallJournal(context.registryName, UndoServiceRecord); }

bool StartInstallJournal() {
  DropPendingDeletions();
  LONG result = BeginInstallJournal(context.registryName);
  if (result == ERROR_SUCCESS) return true;
  // Without its journal the run could not be undone: it changes nothing.
  ShowStepRefusal("installation journal", "", "created", static_cast<DWORD>(result));
  return false;
}

void UndoInstall(HWND window, uint32_t exitCode) {
  bool whole = UndoInstallJournal(UndoServiceRecord);
  LogLine(whole ? "Undo: the install was undone" : "Undo: the install was undone; some steps wait for the restart");
  if (!whole) ShowErrorMessage(window, kWaitsForRestart);
  context.exitCode = exitCode;
}

void CommitInstall() { CommitInstallJournal(); }

bool HoldEndDuringCopy(HWND window, UINT message, WPARAM wParam) {
  // Vista and later show the reason beside the window that holds up the log-off.
  BOOL(WINAPI * create)(HWND, LPCWSTR) = nullptr;
  BOOL(WINAPI * destroy)(HWND) = nullptr;
  if (HMODULE user = GetModuleHandleA("user32.dll")) {
    LookUpFunction(user, "ShutdownBlockReasonCreate", create);
    LookUpFunction(user, "ShutdownBlockReasonDestroy", destroy);
  }
  if (!CopyRunning()) {
    if (destroy && message == WM_QUERYENDSESSION) destroy(window);
    return false;
  }
  if (message == WM_QUERYENDSESSION && create) create(window, L"Setup is copying files. Wait until it has finished.");
  if (message == WM_ENDSESSION && wParam) CancelCopy();  // the session ends anyway: what is left is undone next time
  return message != WM_ENDSESSION;
}

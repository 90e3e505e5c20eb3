#include "payload/progress_dialog.h"

#include <commctrl.h>

#include "core/product_descriptor.h"
#include "core/setup_context.h"
#include "payload/extraction.h"
#include "support/text.h"
#include "ui/dialog_support.h"

namespace {
constexpr int kProgressBar = 102;
constexpr UINT_PTR kCopyTimer = 111;
constexpr UINT kCopyDelayMs = 200;

void SendToBar(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  SendDlgItemMessageA(dialog, kProgressBar, message, wParam, lParam);
}

void Initialise(HWND dialog) {
  context.progressDialog = dialog;
  CentreWindow(dialog);
  // One step on opening, one when the copy starts, one per file; an add-on has only its own.
  int32_t maximum = context.descriptor->GetExtraStepCount() + (HasFlags(AddOn) ? 2 : 5);
  SendToBar(dialog, PBM_SETRANGE, 0, MakeLong(0, static_cast<uint16_t>(maximum)));
  SendToBar(dialog, PBM_SETSTEP, 1, 0);
  SendToBar(dialog, PBM_STEPIT, 0, 0);
  // Without a timer the copy still starts, from a timer message of our own.
  if (!SetTimer(dialog, kCopyTimer, kCopyDelayMs, nullptr)) PostMessageA(dialog, WM_TIMER, kCopyTimer, 0);
}

void RunCopy(HWND dialog, UINT_PTR timer) {
  KillTimer(dialog, timer);  // the copy starts only once
  SendToBar(dialog, PBM_STEPIT, 0, 0);
  EndDialog(dialog, CopyProductFiles() ? 1 : 2);
}

// Every other message, the close request and the cancel command included, is left alone:
// the dialog stays until the copy has ended.
INT_PTR CALLBACK ProgressProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) Initialise(dialog);
  if (message == WM_TIMER) RunCopy(dialog, wParam);
  return 0;
}
}  // namespace

int ProgressDialog(HWND owner) { return static_cast<int>(RunDialog("PROGRESS2", owner, ProgressProcedure, 0)); }

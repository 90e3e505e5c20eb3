#include "ui/progress_dialog.h"

#include <commctrl.h>

#include "core/product_descriptor.h"
#include "core/setup_context.h"
#include "ui/control_ids.h"
#include "ui/dialog_support.h"
#include "ui/message_box.h"

namespace {
constexpr UINT_PTR kCopyTimer = 111;
constexpr UINT kCopyDelayMs = 200;

const char kCancelQuestion[] = "Do you want to cancel the installation?\r\n\r\nEverything installed so far will be removed.";

FileCopyList copyList = nullptr;
bool copying = false;
bool cancelled = false;
bool asking = false;

void SendToBar(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  SendDlgItemMessageA(dialog, PROGRESS_BAR, message, wParam, lParam);
}

void Initialise(HWND dialog) {
  context.progressDialog = dialog;
  CentreWindow(dialog);
  // One step on opening, one when the copy starts, one per file; an add-on has only its own.
  int32_t maximum = context.descriptor->GetExtraStepCount() + (HasFlags(AddOn) ? 2 : 5);
  SendToBar(dialog, PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<uint16_t>(maximum)));
  SendToBar(dialog, PBM_SETSTEP, 1, 0);
  StepProgressBar();
  // Without a timer the copy still starts, from a timer message of our own.
  if (!SetTimer(dialog, kCopyTimer, kCopyDelayMs, nullptr)) PostMessageA(dialog, WM_TIMER, kCopyTimer, 0);
}

void RunCopy(HWND dialog, UINT_PTR timer) {
  // The copy handles the thread's messages while it runs: a timer message that comes then
  // (one posted by anybody) must not start a second copy inside the first.
  if (copying) return;
  copying = true;
  KillTimer(dialog, timer);  // the copy starts only once
  StepProgressBar();
  EndDialog(dialog, copyList() ? 1 : 2);
  copying = false;
}

// The Cancel button, Escape and a close request ask once; the copy stops at its next chance
// when the answer is yes. The dialog stays until the copy has ended.
void AskToCancel(HWND dialog) {
  if (asking || cancelled) return;
  asking = true;
  cancelled = ShowMessageBox(dialog, kCancelQuestion, "Yes", "No", nullptr, 2, 32514) == 1;
  asking = false;
  if (cancelled) EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
}

INT_PTR CALLBACK ProgressProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) Initialise(dialog);
  if (message == WM_TIMER) RunCopy(dialog, wParam);
  if ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE) AskToCancel(dialog);
  return 0;
}
}  // namespace

int ProgressDialog(HWND owner, FileCopyList copy) {
  copyList = copy;
  cancelled = false;
  return static_cast<int>(RunDialog("PROGRESS2", owner, ProgressProcedure, 0));
}

bool CopyRunning() { return copying; }
bool CopyCancelled() { return cancelled; }
void CancelCopy() { cancelled = true; }

int32_t StepProgressBar() {
  return static_cast<int32_t>(SendDlgItemMessageA(context.progressDialog, PROGRESS_BAR, PBM_STEPIT, 0, 0));
}

void FileProgress::Show(uint32_t done, uint32_t total) {
  if (!bar_) {
    HWND bar = GetDlgItem(context.progressDialog, PROGRESS_BAR);
    if (!bar) return;
    stepTo_ = static_cast<int32_t>(SendMessageA(bar, PBM_DELTAPOS, 0, 0));
    if (stepTo_ <= stepFrom_) return;  // a bar that wrapped round at its end stays as it is
    // PBM_SETRANGE answers with the range it replaces; PBM_GETRANGE is younger.
    range_ = static_cast<LPARAM>(SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 0xFFFF)));
    low_ = LOWORD(range_);
    int32_t span = HIWORD(range_) - low_;
    if (span <= 0) {
      SendMessageA(bar, PBM_SETRANGE, 0, range_);
      return;
    }
    scale_ = 0xFFFF / span;
    SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<uint16_t>(span * scale_)));
    bar_ = bar;
  }
  int32_t from = (stepFrom_ > low_ ? stepFrom_ - low_ : 0) * scale_, to = (stepTo_ - low_) * scale_;
  // done and total are file sizes, below 2^31.
  int32_t part = total ? MulDiv(static_cast<int>(done), to - from, static_cast<int>(total)) : 0;
  SendMessageA(bar_, PBM_SETPOS, from + part, 0);
}

void FileProgress::End() {
  if (!bar_) return;
  SendMessageA(bar_, PBM_SETRANGE, 0, range_);
  SendMessageA(bar_, PBM_SETPOS, stepTo_, 0);
  bar_ = nullptr;
}

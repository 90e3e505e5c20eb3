/*
 * Wait sleeps until something happens and leaves the messages to Drain, which keeps any quit code
 * for the destructor.
 */
#include "ui/message_pump.h"

#include "core/setup_context.h"

MessagePump::~MessagePump() {
  if (quit_) PostQuitMessage(static_cast<int>(quitCode_));
}

void MessagePump::Drain() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit_ = true;
      quitCode_ = message.wParam;
      continue;
    }
    // A message accepted here has already been dispatched; going on would handle it twice.
    if (context.progressDialog && IsDialogMessageA(context.progressDialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

DWORD MessagePump::Wait(HANDLE object, DWORD timeoutMs) {
  DWORD result = MsgWaitForMultipleObjects(1, &object, FALSE, timeoutMs, QS_ALLINPUT);
  // WAIT_OBJECT_0 + 1 means a message came; a timeout or a failed wait drains too.
  if (result != WAIT_OBJECT_0) Drain();
  return result;
}

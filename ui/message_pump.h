// The thread's messages handled while it waits for something or copies a file, so that its
// windows repaint and answer: the progress dialog's keys go through the dialog manager (Escape
// is its cancel command). A quit message belongs to the loop that runs the dialogs: it is kept
// aside and posted back once, when the pump ends, since one posted back at once would be taken
// again by the next drain or wake the next wait at once.
#pragma once
#include <windows.h>

class MessagePump {
 public:
  MessagePump() = default;
  MessagePump(const MessagePump&) = delete;
  MessagePump& operator=(const MessagePump&) = delete;
  ~MessagePump();

  // Handles every message waiting.
  void Drain();
  // Waits up to timeoutMs for object or for a message, and handles the messages waiting unless
  // object was signalled. Returns what MsgWaitForMultipleObjects returned.
  DWORD Wait(HANDLE object, DWORD timeoutMs);

 private:
  bool quit_ = false;
  WPARAM quitCode_ = 0;
};

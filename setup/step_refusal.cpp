#include "setup/step_refusal.h"

#include "core/setup_context.h"
#include "support/text.h"
#include "ui/message_box.h"

void ShowStepRefusal(const char* what, const char* name, const char* done, DWORD error) {
  char text[kDirectorySize + 128];  // name is a path of at most 1023 characters
  StrJoin(text, sizeof text, "The ", what, name, " cannot be ", done, ".", nullptr);
  ShowWindowsError(context.mainWindow, text, error);
}

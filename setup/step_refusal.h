// The message of an install step that the system refused, worded as the copy's refusals are.
#pragma once
#include <windows.h>

// Shows "The " + what + name + " cannot be " + done + ".\r\nWindows Error #" + error + "." over
// the setup window; the caller then fails the install, which is undone.
void ShowStepRefusal(const char* what, const char* name, const char* done, DWORD error);

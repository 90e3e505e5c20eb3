// Runs this test program again, as a child, for what a Windows program reads only when it
// starts: the Windows version Wine plays, the display's DPI. The parent sets a value of the
// current user's registry and starts the child with only the tests that filter names and the
// environment variable QX_CHILD set to what the child is for; those tests skip themselves in
// any other run (ChildFor). The child's output joins the parent's.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace child_run {

// The child's exit code (0: its tests passed), or -1 when it could not be started. The value
// name under the key holds data while the child runs and is deleted after it.
inline int RunWith(const char* key, const char* name, DWORD type, const void* data, DWORD size,
                   const std::string& filter, const std::string& purpose) {
  HKEY opened;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr)) return -1;
  RegSetValueExA(opened, name, 0, type, static_cast<const BYTE*>(data), size);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = "\"" + std::string(self) + "\" --gtest_filter=" + filter;
  SetEnvironmentVariableA("QX_CHILD", purpose.c_str());
  STARTUPINFOA startup = {sizeof startup};
  PROCESS_INFORMATION process = {};
  std::fflush(stdout);
  BOOL started = CreateProcessA(self, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableA("QX_CHILD", nullptr);
  DWORD code = static_cast<DWORD>(-1);
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  RegDeleteValueA(opened, name);
  RegCloseKey(opened);
  return started ? static_cast<int>(code) : -1;
}

// True in the child started for purpose.
inline bool ChildFor(const std::string& purpose) {
  const char* value = std::getenv("QX_CHILD");
  return value && purpose == value;
}

}  // namespace child_run

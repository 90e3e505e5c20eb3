#include "programs/brnq/running_programs.h"

#include <tlhelp32.h>

#include "programs/brnq/removal_rules.h"
#include "support/announcement.h"
#include "support/function_lookup.h"
#include "support/text.h"

namespace {
constexpr char kUninstallList[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr DWORD kEndTimeoutMs = 10000;
constexpr int32_t kNameSize = 128;

bool ReadText(HKEY root, const char* subKey, const char* valueName, char* out, DWORD size) {
  out[0] = 0;
  HKEY key;
  if (RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, length = size - 1;
  bool read = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(out), &length) ==
                  ERROR_SUCCESS &&
              type == REG_SZ;
  out[read ? length : 0] = 0;
  RegCloseKey(key);
  return read && out[0];
}

// The product's name, which its programs watch for: the display name of the uninstall entry
// that the record names. Only an entry of the uninstall list is read.
bool ReadProductName(HKEY installed, char* name) {
  char entry[512];
  if (!ReadText(installed, "Keys", "Uninstall", entry, sizeof entry) || !StrStartsWith(entry, kUninstallList))
    return false;
  char rest = entry[StrLen(kUninstallList)];
  return (rest == 0 || rest == '\\') && ReadText(HKEY_LOCAL_MACHINE, entry, "DisplayName", name, kNameSize);
}

// The process snapshot functions are looked up: NT 4.0 has none.
struct Toolhelp {
  decltype(&::CreateToolhelp32Snapshot) CreateToolhelp32Snapshot;
  decltype(&::Process32First) Process32First;
  decltype(&::Process32Next) Process32Next;
  decltype(&::Module32First) Module32First;
};

bool LoadToolhelp(Toolhelp& t) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel) return false;
  return LookUpGroup(kernel, {QX_FUNCTION(t, CreateToolhelp32Snapshot), QX_FUNCTION(t, Process32First),
                              QX_FUNCTION(t, Process32Next), QX_FUNCTION(t, Module32First)});
}

// Whether the process was started from a program inside folder: its first module is its program.
bool RunsFromFolder(const Toolhelp& t, DWORD processId, const char* folder) {
  HANDLE modules = t.CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
  if (modules == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32 module = {};
  module.dwSize = sizeof module;
  bool inside = t.Module32First(modules, &module) && IsPathInside(module.szExePath, folder);
  CloseHandle(modules);
  return inside;
}

// Waits, until the deadline, for the processes started from programs inside folder.
void WaitForProgramsToEnd(const char* folder) {
  Toolhelp t;
  if (!LoadToolhelp(t)) return;
  HANDLE processes = t.CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (processes == INVALID_HANDLE_VALUE) return;
  HANDLE running[MAXIMUM_WAIT_OBJECTS];
  DWORD count = 0, self = GetCurrentProcessId();
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = t.Process32First(processes, &entry); more && count < MAXIMUM_WAIT_OBJECTS;
       more = t.Process32Next(processes, &entry)) {
    if (entry.th32ProcessID == self || !RunsFromFolder(t, entry.th32ProcessID, folder)) continue;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (process) running[count++] = process;
  }
  CloseHandle(processes);
  if (count) WaitForMultipleObjects(count, running, TRUE, kEndTimeoutMs);
  for (DWORD i = 0; i < count; ++i) CloseHandle(running[i]);
}
}  // namespace

void CloseRunningPrograms(HKEY installed, const char* programFolder) {
  char productName[kNameSize];
  if (!ReadProductName(installed, productName)) return;
  AnnounceToPrograms(nullptr, productName);  // as the product's setup announces itself
  if (programFolder[0]) WaitForProgramsToEnd(programFolder);
}

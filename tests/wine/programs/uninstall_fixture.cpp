// Lays down an installation of QX Tarv the way the setup leaves it, and drives the
// uninstaller's dialogs as a person would. Commands:
//   lay-down [--user-data|--9x]  files, shortcuts, registry, Installed record, running service;
//                             --user-data adds files nobody recorded and unsafe record entries;
//                             --9x starts the service program from RunServices instead
//   lay-down --stuck-service  as lay-down, but the service is a process that offers the
//                             block and never confirms that it stopped
//   wait-no-block             waits until no process offers the service's block
//   plant                     a key that belongs to somebody else (before the first snapshot)
//   link                      a registry link in the Installed record to that key
//   unreadable                a subkey whose name the uninstaller cannot read below a recorded
//                             key, a record value whose name is too long, a record category
//                             nobody may open, and record entries naming files outside the
//                             product's folders
//   mend                      takes the unreadable things away again
//   hold FILE...              holds the files open, letting nobody delete them, writes
//                             C:\held once it does, and lets go once C:\release exists
//   uninstall OUT_FILE        runs the uninstaller, answers Yes, writes its final message to
//                             OUT_FILE, presses OK; exit code: the uninstaller's
//   renamed COPY OUT_FILE     runs a copy of the uninstaller named COPY, writes its message
//                             to OUT_FILE, presses OK; exit code: the uninstaller's
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/uninstaller_name.h"
#include "integration/service_mapping.h"
#include "support/text.h"
#include "tests/wine/service_block_owner.h"

namespace {
const std::string kProgramDir = "C:\\Program Files\\QX Tarv\\";
const std::string kDataDir = "C:\\QX Tarv Data\\";
const std::string kProductKey = "Software\\QX Software\\QX Tarv";
const std::string kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QXTarv";
constexpr DWORD kPatienceMs = 20000;

int Fail(const std::string& what) {
  std::fprintf(stderr, "uninstall_fixture: %s (error %lu)\n", what.c_str(), GetLastError());
  return 1;
}

std::string UninstallerName() {
  InitCaseTable();
  BuildNameAlphabet();
  char name[128];
  MakeUninstallerName("QX Tarv", name, 8);
  return std::string(name) + ".exe";
}

HKEY CreateKey(const std::string& path) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

void SetText(const std::string& keyPath, const std::string& name, const std::string& text) {
  HKEY key = CreateKey(keyPath);
  RegSetValueExA(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

void Record(const std::string& category, const std::string& name, const std::string& text) {
  SetText(kProductKey + "\\Installed\\" + category, name, text);
}

std::string ShellFolder(const char* valueName) {
  char path[512] = "";
  DWORD size = sizeof path - 1, type = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(path), &size) != ERROR_SUCCESS)
      path[0] = 0;
    RegCloseKey(key);
  }
  std::string folder = path;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

bool MakeShortcut(const std::string& target, const std::string& name, const std::string& folder, const char* kind) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return false;
  link->SetPath(target.c_str());
  link->SetDescription(name.c_str());
  link->SetShowCmd(SW_SHOW);
  IPersistFile* file = nullptr;
  bool saved = false;
  std::string path = folder + name + ".lnk";
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t wide[1024];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, 1024);
    saved = SUCCEEDED(file->Save(wide, TRUE));
    file->Release();
    Record("Files", kind, path);
  }
  link->Release();
  return saved;
}

bool CopyProgram(const char* built, const std::string& name) {
  std::string target = kProgramDir + name;
  Record("Files", name, target);  // recorded first, as extraction does
  return CopyFileA((std::string(QX_PROGRAMS_DIR "/") + built).c_str(), target.c_str(), FALSE);
}

bool WaitForServiceBlock(const char* name) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < kPatienceMs) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
    if (mapping) {
      CloseHandle(mapping);
      return true;
    }
    Sleep(50);
  }
  return false;
}

// The 9x road: a RunServices value, and the program started at once.
int StartFromRunServices() {
  const std::string runServices = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
  std::string command = "\"" + kProgramDir + "QXTARVR.exe\"";
  SetText(runServices, "QXTARVR", command);
  Record("Values", "Run.QXTARVR", runServices + "\\QXTARVR");
  STARTUPINFOA startup = {sizeof startup};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return Fail("start the service program");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!WaitForServiceBlock("QXTARVR.ServiceMapping")) return Fail("the service program did not start");
  return 0;
}

int InstallAndStartService() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
  if (!manager) return Fail("service manager");
  std::string command = "\"" + kProgramDir + "QXTARVR.exe\"";
  SC_HANDLE service = CreateServiceA(manager, "QXTARVR", "QX Tarv Trial Edition", SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_IGNORE,
                                     command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!service) return Fail("create service");
  StartServiceA(service, 0, nullptr);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  Record("Services", "QXTARVR", "QXTARVR");
  if (!WaitForServiceBlock("Global\\QXTARVR.ServiceMapping")) return Fail("the service did not start");
  return 0;
}

// A service that never stops: it offers the block as the service does, and once asked to
// stop it holds on for longer than anyone waits, then goes without saying so.
int HoldBlock() {
  AdministratorsOwnedBlock security;
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &security.attributes, PAGE_READWRITE, 0,
                                      sizeof(ServiceMapping), "Global\\QXTARVR.ServiceMapping");
  if (!mapping) return Fail("create the block");
  auto* block =
      static_cast<volatile ServiceMapping*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(ServiceMapping)));
  block->keepRunning = 1;
  for (int i = 0; "QX Tarv Trial Edition"[i]; ++i) block->serviceTitle[i] = "QX Tarv Trial Edition"[i];
  DWORD start = GetTickCount();
  while (block->keepRunning && GetTickCount() - start < 120000) Sleep(50);
  Sleep(12000);
  return 0;
}

int StartStuckService() {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string command = "\"" + std::string(self) + "\" hold-block";
  STARTUPINFOA startup = {sizeof startup};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return Fail("start the stuck service");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  Record("Services", "QXTARVR", "QXTARVR");
  if (!WaitForServiceBlock("Global\\QXTARVR.ServiceMapping")) return Fail("the stuck service did not start");
  return 0;
}

int WaitNoBlock() {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 60000) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, "Global\\QXTARVR.ServiceMapping");
    if (!mapping) return 0;
    CloseHandle(mapping);
    Sleep(100);
  }
  return Fail("the block stays");
}

int LayDown(bool userData, bool windows9x, bool stuckService) {
  const std::string uninstaller = UninstallerName();
  if (!CreateDirectoryA(kProgramDir.c_str(), nullptr) || !CreateDirectoryA(kDataDir.c_str(), nullptr))
    return Fail("directories exist already");
  CreateKey(kProductKey + "\\Installed");

  // The copy step.
  if (!CopyProgram("brnq.exe", uninstaller) || !CopyProgram("qxtarv.exe", "QXTarv.exe") ||
      !CopyProgram("qxtarvh.exe", "QXTarvh.exe") || !CopyProgram("qxtarvr.exe", "QXTARVR.EXE"))
    return Fail("copy");
  Record("Directories", "Target", kProgramDir);

  // Shortcuts: the all-users Start menu and desktop.
  std::string menu = ShellFolder("Common Programs"), desktop = ShellFolder("Common Desktop");
  if (menu.empty() || desktop.empty()) return Fail("no shell folders");
  menu += "QX Software";
  CreateDirectoryA(menu.c_str(), nullptr);
  menu += '\\';
  CoInitialize(nullptr);
  bool made = MakeShortcut(kProgramDir + "QXTarv.exe", "QX Tarv", menu, "Application") &&
              MakeShortcut(kProgramDir + "QXTarv.exe", "QX Tarv", desktop, "Icon") &&
              MakeShortcut(kProgramDir + "QXTarvh.exe", "QX Tarv Help", menu, "Help") &&
              MakeShortcut(kProgramDir + uninstaller, "Uninstall QX Tarv", menu, "Uninstaller");
  CoUninitialize();
  if (!made) return Fail("shortcuts");
  Record("Directories", "Menu", menu);

  // The uninstall entry and the locations.
  SetText(kUninstallKey, "UninstallString", "\"" + kProgramDir + uninstaller + "\"");
  SetText(kUninstallKey, "DisplayName", "QX Tarv");
  Record("Keys", "Uninstall", kUninstallKey);
  SetText(kProductKey, "Location", kProgramDir);
  SetText(kProductKey, "DataLocation", kDataDir);
  Record("Directories", "Data", kDataDir);  // the install made it

  // The file type.
  SetText("Software\\Classes\\.qxt", "", "QXTarv.Config");
  SetText("Software\\Classes\\QXTarv.Config", "", "QX Tarv Configuration File");
  SetText("Software\\Classes\\QXTarv.Config\\DefaultIcon", "", kProgramDir + "QXTarv.exe,0");
  Record("Keys", "QXTarv.Config", "Software\\Classes\\QXTarv.Config");
  Record("Keys", ".qxt", "Software\\Classes\\.qxt");

  // The service, installed and started.
  if (int failed = stuckService ? StartStuckService() : windows9x ? StartFromRunServices() : InstallAndStartService())
    return failed;

  if (userData) {
    // Files nobody recorded, and record entries that point where the product never was.
    std::ofstream(kDataDir + "notes.txt") << "the user's own notes\r\n";
    std::ofstream(kProgramDir + "mine.txt") << "a file the user put here\r\n";
    Record("Files", "Planted1", "C:\\windows\\win.ini");
    Record("Files", "Planted2", kProgramDir + "..\\..\\windows\\system.ini");
    Record("Files", "Planted3", "\\\\server\\share\\file.txt");
    Record("Keys", "Planted4", "Software\\Microsoft");
    Record("Keys", "Planted5", "System\\CurrentControlSet");
    Record("Keys", "Planted6", "Software\\Classes\\..\\Wine");
    Record("Directories", "Planted7", "C:\\");
  }
  return 0;
}

int Plant() {
  SetText("Software\\Classes\\.qxt2", "", "somebody else's type");
  SetText("Software\\Classes\\.qxt2\\sub", "", "and its subkey");
  return 0;
}

// A registry link in the Installed record (the maker's key is open to everyone) that leads to
// somebody else's key.
int Link() {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (kProductKey + "\\Installed\\link").c_str(), 0, nullptr,
                      REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE, KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return Fail("create the link");
  const wchar_t target[] = L"\\Registry\\Machine\\Software\\Classes\\.qxt2";
  LONG set = RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target),
                            sizeof target - sizeof(wchar_t));
  RegCloseKey(key);
  return set == ERROR_SUCCESS ? 0 : Fail("point the link");
}

// Below the file type's class key, a subkey named with characters outside the ANSI code
// page: listed by its ANSI name, it comes back with "?" for them and cannot be opened so.
const wchar_t kOddName[] = L"odd\x4e2d\x0416";
const std::string kOddParent = "Software\\Classes\\QXTarv.Config";
const std::string kLongName(300, 'n');

int Unreadable() {
  HKEY parent = CreateKey(kOddParent), odd = nullptr;
  if (RegCreateKeyExW(parent, kOddName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &odd, nullptr) != ERROR_SUCCESS)
    return Fail("create the odd key");
  RegCloseKey(odd);
  bool listed = false, readable = false;
  char name[256];
  for (DWORD index = 0, length = sizeof name;
       RegEnumKeyExA(parent, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++index, length = sizeof name) {
    if (!StrStartsWith(name, "odd")) continue;
    listed = true;
    readable = RegOpenKeyExA(parent, name, 0, KEY_READ, &odd) == ERROR_SUCCESS;
    if (readable) RegCloseKey(odd);
  }
  RegCloseKey(parent);
  if (!listed || readable) return Fail("the odd key's name can be read here");

  Record("Keys", kLongName, "Software\\Classes\\.qxt");

  // A category that nobody may open: a DACL without entries.
  HKEY values = CreateKey(kProductKey + "\\Installed\\Values");
  SECURITY_DESCRIPTOR descriptor;
  ACL empty;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  InitializeAcl(&empty, sizeof empty, ACL_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, &empty, FALSE);
  LONG secured = RegSetKeySecurity(values, DACL_SECURITY_INFORMATION, &descriptor);
  RegCloseKey(values);
  HKEY probe;
  if (secured != ERROR_SUCCESS || RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kProductKey + "\\Installed\\Values").c_str(), 0,
                                                KEY_QUERY_VALUE, &probe) != ERROR_ACCESS_DENIED)
    return Fail("deny the Values category");

  // Files of the product that cannot be deleted now: one held open (in use), one read-only.
  Record("Files", "Busy", kProgramDir + "busy.txt");
  Record("Files", "ReadOnly", kProgramDir + "readonly.txt");
  std::ofstream(kProgramDir + "busy.txt") << "in use\r\n";
  std::ofstream(kProgramDir + "readonly.txt") << "read-only\r\n";
  SetFileAttributesA((kProgramDir + "readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  Record("Files", "Outside", "C:\\report.txt");
  Record("Files", "Settings", kDataDir + "settings.qxt");
  return 0;
}

int Mend() {
  HKEY parent = CreateKey(kOddParent);
  RegDeleteKeyW(parent, kOddName);
  RegCloseKey(parent);
  HKEY keys = CreateKey(kProductKey + "\\Installed\\Keys");
  RegDeleteValueA(keys, kLongName.c_str());
  RegCloseKey(keys);
  HKEY installed = CreateKey(kProductKey + "\\Installed"), values;
  if (RegOpenKeyExA(installed, "Values", 0, WRITE_DAC, &values) == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);  // open to all again
    RegSetKeySecurity(values, DACL_SECURITY_INFORMATION, &descriptor);
    RegCloseKey(values);
  }
  LONG deleted = RegDeleteKeyA(installed, "Values");
  RegCloseKey(installed);
  return deleted == ERROR_SUCCESS ? 0 : Fail("mend the Values category");
}

int Hold(int count, char** paths) {
  HANDLE held[8];
  if (count > 8) return Fail("too many files to hold");
  for (int i = 0; i < count; ++i) {
    held[i] = CreateFileA(paths[i], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held[i] == INVALID_HANDLE_VALUE) return Fail(std::string("hold ") + paths[i]);
  }
  std::ofstream("C:\\held") << "held\r\n";
  DWORD start = GetTickCount();
  while (GetFileAttributesA("C:\\release") == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 120000) Sleep(50);
  for (int i = 0; i < count; ++i) CloseHandle(held[i]);
  return 0;
}

// --- driving the uninstaller's message boxes ------------------------------------------------

struct Search {
  DWORD process;
  HWND except;
  const char* caption;
  HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM parameter) {
  auto* s = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  char cls[64] = "", title[128] = "";
  GetWindowThreadProcessId(window, &owner);
  GetClassNameA(window, cls, sizeof cls);
  GetWindowTextA(window, title, sizeof title);
  if (owner != s->process || window == s->except || !IsWindowVisible(window) || lstrcmpA(cls, "#32770") != 0 ||
      lstrcmpA(title, s->caption) != 0)
    return TRUE;
  s->found = window;
  return FALSE;
}

HWND WaitForBox(DWORD process, HWND except, const char* caption = "QX Tarv Uninstall") {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < kPatienceMs) {
    Search search = {process, except, caption, nullptr};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(50);
  }
  return nullptr;
}

BOOL CALLBACK FindText(HWND child, LPARAM parameter) {
  auto* text = reinterpret_cast<std::string*>(parameter);
  char cls[64] = "", buffer[8192] = "";
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "Static") == 0 && GetWindowTextA(child, buffer, sizeof buffer) > 0) {
    *text = buffer;
    return FALSE;
  }
  return TRUE;
}

// The message's text, its lines ending in LF alone.
std::string BoxText(HWND box) {
  std::string text, lines;
  EnumChildWindows(box, FindText, reinterpret_cast<LPARAM>(&text));
  for (char c : text)
    if (c != '\r') lines += c;
  return lines;
}

void Press(HWND box, int id) { PostMessageA(GetDlgItem(box, id), BM_CLICK, 0, 0); }

bool Start(const std::string& program, PROCESS_INFORMATION& process) {
  std::string command = "\"" + program + "\"";
  STARTUPINFOA startup = {sizeof startup};
  return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, "C:\\", &startup, &process);
}

int ExitCodeOf(PROCESS_INFORMATION& process) {
  if (WaitForSingleObject(process.hProcess, kPatienceMs) != WAIT_OBJECT_0) return Fail("the uninstaller did not end");
  DWORD exitCode = 99;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

int Uninstall(const char* outFile) {
  PROCESS_INFORMATION process = {};
  if (!Start(kProgramDir + UninstallerName(), process)) return Fail("start the uninstaller");
  std::ofstream out(outFile, std::ios::binary);

  HWND question = WaitForBox(process.dwProcessId, nullptr);
  if (!question) return Fail("no question");
  out << "question: " << BoxText(question) << "\n";
  if (!GetDlgItem(question, IDYES) || !GetDlgItem(question, IDNO)) return Fail("the question has no Yes and No");
  Press(question, IDYES);

  HWND done = WaitForBox(process.dwProcessId, question);
  if (!done) return Fail("no final message");
  out << "final: " << BoxText(done) << "\n";
  out.close();
  Press(done, IDOK);
  return ExitCodeOf(process);
}

// Two uninstallers started at once and both answered Yes, the second once the first has shown
// its final message. OUT_FILE gets both final messages and both exit codes.
int UninstallTwice(const char* outFile) {
  PROCESS_INFORMATION first = {}, second = {};
  if (!Start(kProgramDir + UninstallerName(), first) || !Start(kProgramDir + UninstallerName(), second))
    return Fail("start the two uninstallers");
  HWND firstBox = WaitForBox(first.dwProcessId, nullptr);
  HWND secondBox = WaitForBox(second.dwProcessId, nullptr);
  if (!firstBox || !secondBox) return Fail("a box is missing");
  // Whichever took the product's mutex first asks its question; the other says why it stops.
  bool firstAsks = BoxText(firstBox).rfind("Remove ", 0) == 0;
  PROCESS_INFORMATION& asking = firstAsks ? first : second;
  PROCESS_INFORMATION& refused = firstAsks ? second : first;
  HWND question = firstAsks ? firstBox : secondBox;
  HWND refusal = firstAsks ? secondBox : firstBox;
  std::ofstream out(outFile, std::ios::binary);
  out << "question: " << BoxText(question) << "\n";
  out << "other: " << BoxText(refusal) << "\n";
  Press(refusal, IDOK);
  out << "other exit: " << ExitCodeOf(refused) << "\n";
  Press(question, IDYES);
  HWND done = WaitForBox(asking.dwProcessId, question);
  if (!done) return Fail("no final message");
  out << "final: " << BoxText(done) << "\n";
  Press(done, IDOK);
  out << "exit: " << ExitCodeOf(asking) << "\n";
  return 0;
}

// A copy of the uninstaller under a name the setup did not make.
int Renamed(const char* copy, const char* outFile) {
  if (!CopyFileA((kProgramDir + UninstallerName()).c_str(), copy, FALSE)) return Fail("copy the uninstaller");
  PROCESS_INFORMATION process = {};
  if (!Start(copy, process)) return Fail("start the copy");
  HWND box = WaitForBox(process.dwProcessId, nullptr, "Uninstall");
  if (!box) return Fail("no message");
  std::ofstream(outFile, std::ios::binary) << "message: " << BoxText(box) << "\n";
  Press(box, IDOK);
  int exitCode = ExitCodeOf(process);
  DeleteFileA(copy);
  return exitCode;
}
}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  std::string option = argc > 2 ? argv[2] : "";
  if (command == "lay-down") return LayDown(option == "--user-data", option == "--9x", option == "--stuck-service");
  if (command == "hold-block") return HoldBlock();
  if (command == "wait-no-block") return WaitNoBlock();
  if (command == "plant") return Plant();
  if (command == "link") return Link();
  if (command == "unreadable") return Unreadable();
  if (command == "mend") return Mend();
  if (command == "hold" && argc > 2) return Hold(argc - 2, argv + 2);
  if (command == "uninstall" && argc > 2) return Uninstall(argv[2]);
  if (command == "uninstall-twice" && argc > 2) return UninstallTwice(argv[2]);
  if (command == "renamed" && argc > 3) return Renamed(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: uninstall_fixture lay-down [--user-data|--9x|--stuck-service] | wait-no-block | plant | link | "
               "unreadable | mend | hold FILE... | "
               "uninstall OUT_FILE | uninstall-twice OUT_FILE | renamed COPY OUT_FILE\n");
  return 2;
}

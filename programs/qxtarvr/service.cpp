// QXTARVR.EXE, the product's background program. On the NT family it is a Windows service in
// its own process; on the 9x family, started from RunServices, a hidden process. Either way
// it offers the named block through which the setup and the uninstaller ask it to stop, and
// keeps a heartbeat file beside itself in the program folder while it runs.
#include <windows.h>

#include "integration/service_mapping.h"
#include "programs/common/product.h"
#include "support/function_lookup.h"
#include "support/text.h"

namespace {
constexpr DWORD kWatchIntervalMs = 200;  // how often keepRunning is looked at
constexpr DWORD kHeartbeatIntervalMs = 5000;
constexpr char kHeartbeatFile[] = "qxtarvr.heartbeat";

// The service and security functions exist only on the NT family: looked up, never imported,
// so that the program also loads on the 9x family.
struct NtFunctions {
  decltype(&::StartServiceCtrlDispatcherA) StartServiceCtrlDispatcherA;
  decltype(&::RegisterServiceCtrlHandlerA) RegisterServiceCtrlHandlerA;
  decltype(&::SetServiceStatus) SetServiceStatus;
  decltype(&::InitializeSecurityDescriptor) InitializeSecurityDescriptor;
  decltype(&::SetSecurityDescriptorDacl) SetSecurityDescriptorDacl;
  decltype(&::SetSecurityDescriptorOwner) SetSecurityDescriptorOwner;
  decltype(&::AllocateAndInitializeSid) AllocateAndInitializeSid;
  decltype(&::FreeSid) FreeSid;
  decltype(&::GetLengthSid) GetLengthSid;
  decltype(&::InitializeAcl) InitializeAcl;
  decltype(&::AddAccessAllowedAce) AddAccessAllowedAce;
} nt;

bool LoadNtFunctions() {
  HMODULE advapi = GetModuleHandleA("advapi32.dll");  // imported for the registry, so loaded
  if (!advapi) return false;
  return LookUpGroup(
      advapi, {QX_FUNCTION(nt, StartServiceCtrlDispatcherA), QX_FUNCTION(nt, RegisterServiceCtrlHandlerA),
           QX_FUNCTION(nt, SetServiceStatus), QX_FUNCTION(nt, InitializeSecurityDescriptor),
           QX_FUNCTION(nt, SetSecurityDescriptorDacl), QX_FUNCTION(nt, SetSecurityDescriptorOwner),
           QX_FUNCTION(nt, AllocateAndInitializeSid), QX_FUNCTION(nt, FreeSid), QX_FUNCTION(nt, GetLengthSid),
           QX_FUNCTION(nt, InitializeAcl), QX_FUNCTION(nt, AddAccessAllowedAce)});
}

OSVERSIONINFOA SystemVersion() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  return version;
}

// --- the shared block -------------------------------------------------------------------

struct SharedBlock {
  HANDLE mapping;
  ServiceMapping* view;
};

// A DACL that gives the local system account and the Administrators group full access: the
// service runs as the local system account, whose default DACL would let an administrator
// (the setup, the uninstaller) only read the block. Its owner is named Administrators, by
// which the setup and the uninstaller tell it from a block somebody else made first.
class BlockSecurity {
 public:
  bool Build() {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    if (!nt.AllocateAndInitializeSid(&ntAuthority, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system_) ||
        !nt.AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                     0, 0, &administrators_))
      return false;
    DWORD aclSize = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) + nt.GetLengthSid(system_) +
                    nt.GetLengthSid(administrators_);
    if (aclSize > sizeof acl_) return false;
    auto* acl = reinterpret_cast<ACL*>(acl_);
    return nt.InitializeAcl(acl, aclSize, ACL_REVISION) &&
           nt.AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, system_) &&
           nt.AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, administrators_) &&
           nt.InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           nt.SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
           nt.SetSecurityDescriptorOwner(&descriptor_, administrators_, FALSE);
  }
  ~BlockSecurity() {
    if (system_) nt.FreeSid(system_);
    if (administrators_) nt.FreeSid(administrators_);
  }
  SECURITY_DESCRIPTOR* descriptor() { return &descriptor_; }

 private:
  PSID system_ = nullptr;
  PSID administrators_ = nullptr;
  alignas(DWORD) BYTE acl_[256] = {};
  SECURITY_DESCRIPTOR descriptor_ = {};
};

// NO_ERROR, or why the block could not be made.
DWORD CreateSharedBlock(bool isNt, bool globalName, SharedBlock& block) {
  char name[256];
  StrCopy(name, globalName ? QX_SERVICE_MAPPING_GLOBAL : "");
  StrCat(name, QX_SERVICE_NAME QX_SERVICE_MAPPING_SUFFIX);

  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
  BlockSecurity security;
  if (isNt) {
    if (!security.Build()) return ERROR_INVALID_SECURITY_DESCR;
    attributes.lpSecurityDescriptor = security.descriptor();
  }
  block.mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, isNt ? &attributes : nullptr, PAGE_READWRITE, 0,
                                     sizeof(ServiceMapping), name);
  if (!block.mapping) return GetLastError();
  if (GetLastError() == ERROR_ALREADY_EXISTS) {  // another instance runs already
    CloseHandle(block.mapping);
    return ERROR_SERVICE_ALREADY_RUNNING;
  }
  block.view = static_cast<ServiceMapping*>(MapViewOfFile(block.mapping, FILE_MAP_WRITE, 0, 0, sizeof(ServiceMapping)));
  if (!block.view) {
    DWORD error = GetLastError();
    CloseHandle(block.mapping);
    return error;
  }
  // The block is visible by its name before it is filled in: the title's first character
  // is written last, so whoever sees a title also sees keepRunning already set.
  volatile ServiceMapping* view = block.view;
  view->stopped = 0;
  view->keepRunning = 1;
  static const char kTitle[] = QX_PRODUCT_TITLE;
  static_assert(sizeof kTitle <= sizeof view->serviceTitle, "the title fits the block");
  for (unsigned i = 1; i < sizeof kTitle; ++i) view->serviceTitle[i] = kTitle[i];
  MemoryBarrier();
  view->serviceTitle[0] = kTitle[0];
  return NO_ERROR;
}

// --- the work: a heartbeat file in the program folder -------------------------------------

// Beside the program itself: the program folder is open only to administrators and the
// system. The data folder, which everyone may change, is never touched; nor is the product
// key, which names folders but is no proof of where the program runs. Empty when the path
// does not fit.
void HeartbeatPath(char* path, int32_t size) {
  DWORD length = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(size));
  if (length == 0 || length >= static_cast<DWORD>(size)) length = 0;
  path[length] = 0;
  StripFileName(path);
  if (!path[0] || !StrAppend(path, size, kHeartbeatFile)) path[0] = 0;
}

// The heartbeat file, opened through one handle while the program runs and never looked up
// by its name again. On the NT family the handle does not follow a link (a link or a second
// name for somebody's file that stands under the name is left unwritten: no heartbeat
// then), and the file goes when the handle closes, even after a crash.
class Heartbeat {
 public:
  Heartbeat(const char* path, bool isNt) : isNt_(isNt) {
    if (!path[0]) return;
    DWORD share = FILE_SHARE_READ | (isNt ? FILE_SHARE_DELETE : 0);
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (isNt ? FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT : 0);
    file_ = CreateFileA(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES | (isNt ? DELETE : 0), share, nullptr, OPEN_ALWAYS,
                        flags, nullptr);
    if (file_ != INVALID_HANDLE_VALUE && isNt && !IsOwnFile()) {
      CloseHandle(file_);  // removes the planted name, never what it leads to
      file_ = INVALID_HANDLE_VALUE;
    }
    if (file_ != INVALID_HANDLE_VALUE && !isNt) StrCopy(path9x_, path);
    Beat();
  }
  ~Heartbeat() {
    if (file_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(file_);
    // The 9x family has no delete-on-close, and no access control that a path could defeat.
    if (!isNt_) DeleteFileA(path9x_);
  }
  void Beat() {
    if (file_ == INVALID_HANDLE_VALUE) return;
    char text[128];
    wsprintfA(text, "%s\r\nheartbeat %lu\r\n", QX_PRODUCT_TITLE, ++beats_);
    DWORD written;
    SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
    WriteFile(file_, text, static_cast<DWORD>(StrLen(text)), &written, nullptr);
    SetEndOfFile(file_);
    FlushFileBuffers(file_);
  }

 private:
  // A plain file with this one name: not a link, not another name of some other file.
  bool IsOwnFile() {
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileInformationByHandle(file_, &information) &&
           !(information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
           information.nNumberOfLinks == 1;
  }

  bool isNt_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  DWORD beats_ = 0;
  char path9x_[MAX_PATH + 32] = {};
};

// --- running until asked to stop --------------------------------------------------------

HANDLE stopEvent;  // set by a stop or shutdown control, or by the end of the session

// Waits on the stop event with a short timeout, looking at keepRunning in between, and
// serves the thread's messages (the 9x road's hidden window). Returns once asked to stop.
void RunUntilStopped(SharedBlock& block, Heartbeat& heartbeat) {
  DWORD lastBeat = GetTickCount();
  while (block.view->keepRunning) {
    DWORD wait = MsgWaitForMultipleObjects(1, &stopEvent, FALSE, kWatchIntervalMs, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) break;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    if (GetTickCount() - lastBeat >= kHeartbeatIntervalMs) {
      lastBeat = GetTickCount();
      heartbeat.Beat();
    }
  }
}

// Runs the product's work around the block until asked to stop; NO_ERROR, or why the block
// could not be made.
DWORD Serve(bool isNt, bool globalName, void (*onRunning)()) {
  SharedBlock block = {};
  if (DWORD error = CreateSharedBlock(isNt, globalName, block)) return error;
  char heartbeatPath[MAX_PATH + 32];
  HeartbeatPath(heartbeatPath, sizeof heartbeatPath);
  {
    Heartbeat heartbeat(heartbeatPath, isNt);
    if (onRunning) onRunning();
    RunUntilStopped(block, heartbeat);
  }  // the heartbeat is ours, not the user's: it goes with us
  block.view->stopped = 1;
  // The view stays mapped until the process ends, so that the one who asked can read stopped.
  return NO_ERROR;
}

// --- the NT road: a service --------------------------------------------------------------

SERVICE_STATUS_HANDLE statusHandle;
SERVICE_STATUS status;

void ReportStatus(DWORD state, DWORD exitCode = NO_ERROR) {
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exitCode;
  status.dwServiceSpecificExitCode = 0;
  status.dwCheckPoint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? status.dwCheckPoint + 1 : 0;
  status.dwWaitHint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? 3000 : 0;
  nt.SetServiceStatus(statusHandle, &status);
}

void WINAPI ServiceControl(DWORD control) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    ReportStatus(SERVICE_STOP_PENDING);
    SetEvent(stopEvent);
  } else {
    nt.SetServiceStatus(statusHandle, &status);  // interrogate: the state as it is
  }
}

void WINAPI ServiceMain(DWORD, LPSTR*) {
  statusHandle = nt.RegisterServiceCtrlHandlerA(QX_SERVICE_NAME, ServiceControl);
  if (!statusHandle) return;
  ReportStatus(SERVICE_START_PENDING);
  OSVERSIONINFOA version = SystemVersion();
  DWORD error = Serve(true, version.dwMajorVersion >= 5, [] { ReportStatus(SERVICE_RUNNING); });
  ReportStatus(SERVICE_STOPPED, error);
}

int RunAsService() {
  char name[] = QX_SERVICE_NAME;
  SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  // Fails when the program was not started by the service control manager.
  return nt.StartServiceCtrlDispatcherA(table) ? 0 : 1;
}

// --- the 9x road: a hidden process -------------------------------------------------------

LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ENDSESSION && wParam) SetEvent(stopEvent);
  return DefWindowProcA(window, message, wParam, lParam);
}

int RunHidden(HINSTANCE instance) {
  // Survive the user's logoff, as a RunServices program does.
  using RegisterServiceProcessFunction = DWORD(WINAPI*)(DWORD, DWORD);  // the 9x family's own: no header has it
  RegisterServiceProcessFunction registerServiceProcess;
  if (LookUpFunction(GetModuleHandleA("kernel32.dll"), "RegisterServiceProcess", registerServiceProcess))
    registerServiceProcess(0, 1);

  // A window that is never shown, so that the end of the session reaches the program.
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = HiddenWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "QXTarvServiceWindow";
  RegisterClassA(&windowClass);
  CreateWindowA(windowClass.lpszClassName, QX_PRODUCT_TITLE, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);

  return Serve(false, false, nullptr) == NO_ERROR ? 0 : 1;
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  InitCaseTable();
  stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!stopEvent) return 1;
  OSVERSIONINFOA version = SystemVersion();
  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) return LoadNtFunctions() ? RunAsService() : 1;
  return RunHidden(instance);
}

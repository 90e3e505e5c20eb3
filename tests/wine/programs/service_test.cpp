// The service program QXTARVR.EXE for real: installed by hand with the service control
// manager on the NT family, started as a hidden process on the 9x family (this program is
// run a second time in a prefix whose Windows version is win98). Either way it offers the
// named block, keeps its heartbeat while it runs and stops when asked.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "integration/service_mapping.h"

namespace {
const char kProgramFolder[] = "C:\\Program Files\\QX Tarv\\";
const char kDataFolder[] = "C:\\QX Tarv Data\\";
const std::string kProgram = std::string(kProgramFolder) + "QXTARVR.EXE";
const std::string kHeartbeat = std::string(kProgramFolder) + "qxtarvr.heartbeat";
constexpr DWORD kPatienceMs = 15000;  // generous: the test waits for states, it does not time them

bool IsWindows9x() {
  OSVERSIONINFOA version = {sizeof version};
  GetVersionExA(&version);
  return version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

template <typename Condition>
bool WaitFor(Condition condition) {
  DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > kPatienceMs) return false;
    Sleep(20);
  }
  return true;
}

// The block of a running instance, opened for writing as the setup opens it.
class Block {
 public:
  explicit Block(const std::string& name) : name_(name) {}
  ~Block() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
  }
  bool Open() {
    return WaitFor([&] {
             mapping_ = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name_.c_str());
             return mapping_ != nullptr;
           }) &&
           (view_ =
                static_cast<ServiceMapping*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(ServiceMapping)))) &&
           WaitFor([&] { return static_cast<volatile char*>(view_->serviceTitle)[0] != 0; });  // filled in
  }
  ServiceMapping* operator->() { return view_; }

 private:
  std::string name_;
  HANDLE mapping_ = nullptr;
  ServiceMapping* view_ = nullptr;
};

void ExpectFreshBlock(Block& block) {
  EXPECT_EQ(block->keepRunning, 1);
  EXPECT_EQ(block->stopped, 0);
  EXPECT_STREQ(block->serviceTitle, "QX Tarv Trial Edition");
}

// The program in its folder and the product key naming the data folder, as the setup leaves them.
class ServiceProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryA(kProgramFolder, nullptr);
    CreateDirectoryA(kDataFolder, nullptr);
    // The program of the test before may still be ending.
    ASSERT_TRUE(WaitFor([] { return CopyFileA(QX_PROGRAMS_DIR "/qxtarvr.exe", kProgram.c_str(), FALSE) != 0; }));
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\QX Software\\QX Tarv", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Location", 0, REG_SZ, reinterpret_cast<const BYTE*>(kProgramFolder), sizeof kProgramFolder);
    RegSetValueExA(key, "DataLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(kDataFolder), sizeof kDataFolder);
    RegCloseKey(key);
  }
};

class NtService : public ServiceProgram {
 protected:
  void SetUp() override {
    if (IsWindows9x()) GTEST_SKIP() << "the 9x family has no service manager";
    ServiceProgram::SetUp();
    BeforeStart();
    manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(manager_);
    std::string command = "\"" + kProgram + "\"";
    service_ = CreateServiceA(manager_, "QXTARVR", "QX Tarv Trial Edition", SERVICE_ALL_ACCESS,
                              SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, command.c_str(),
                              nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(service_) << GetLastError();
    ASSERT_TRUE(StartServiceA(service_, 0, nullptr)) << GetLastError();
    ASSERT_TRUE(WaitFor([&] { return (process_ = ServiceProcess()) != nullptr; }));
  }
  void TearDown() override {
    if (service_) {
      SERVICE_STATUS status;
      // A service still starting accepts no stop control yet.
      WaitFor([&] { return State() != SERVICE_START_PENDING; });
      if (State() != SERVICE_STOPPED) ControlService(service_, SERVICE_CONTROL_STOP, &status);
      WaitForState(SERVICE_STOPPED);
      // A process may still be ending after it has reported that it stopped; the next test
      // replaces its program file and needs its block and heartbeat gone.
      if (process_) {
        WaitForSingleObject(process_, kPatienceMs);
        CloseHandle(process_);
      }
      DeleteServiceA();
      CloseServiceHandle(service_);
      WaitFor([&] {  // gone from the manager, so that the next test can create it again
        SC_HANDLE service = OpenServiceA(manager_, "QXTARVR", SERVICE_QUERY_STATUS);
        if (service) CloseServiceHandle(service);
        return service == nullptr;
      });
    }
    if (manager_) CloseServiceHandle(manager_);
  }
  virtual void BeforeStart() {}
  void DeleteServiceA() { DeleteService(service_); }
  DWORD State() {
    SERVICE_STATUS status = {};
    QueryServiceStatus(service_, &status);
    return status.dwCurrentState;
  }
  bool WaitForState(DWORD state) {
    return WaitFor([&] { return State() == state; });
  }
  // The service's own process, once the manager has started it; null before.
  HANDLE ServiceProcess() {
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service_, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                              &needed) ||
        !status.dwProcessId)
      return nullptr;
    return OpenProcess(SYNCHRONIZE, FALSE, status.dwProcessId);
  }

  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
  HANDLE process_ = nullptr;
};

TEST_F(NtService, RunsUntilTheSetupClearsKeepRunning) {
  Block block("Global\\QXTARVR.ServiceMapping");  // Wine reports a version after NT 5.0
  ASSERT_TRUE(block.Open());
  ExpectFreshBlock(block);
  ASSERT_TRUE(WaitForState(SERVICE_RUNNING));
  EXPECT_TRUE(Exists(kHeartbeat)) << "the heartbeat goes into the program folder";

  block->keepRunning = 0;
  ASSERT_TRUE(WaitFor([&] { return block->stopped != 0; }));
  EXPECT_TRUE(WaitForState(SERVICE_STOPPED));
  SERVICE_STATUS status = {};
  QueryServiceStatus(service_, &status);
  EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(Exists(kHeartbeat)) << "the service takes its heartbeat file with it";
}

TEST_F(NtService, HonoursTheStopControl) {
  Block block("Global\\QXTARVR.ServiceMapping");
  ASSERT_TRUE(block.Open());
  ASSERT_TRUE(WaitForState(SERVICE_RUNNING));
  SERVICE_STATUS status = {};
  ASSERT_TRUE(ControlService(service_, SERVICE_CONTROL_STOP, &status)) << GetLastError();
  EXPECT_TRUE(WaitForState(SERVICE_STOPPED));
  EXPECT_NE(block->stopped, 0);
  EXPECT_FALSE(Exists(kHeartbeat));
}

TEST_F(NtService, BlockGrantsAdministratorsWriteAccess) {
  Block block("Global\\QXTARVR.ServiceMapping");
  ASSERT_TRUE(block.Open());
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  using GetSecurityInfoFunction =
      DWORD(WINAPI*)(HANDLE, int, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*, PSECURITY_DESCRIPTOR*);
  auto getSecurityInfo =
      reinterpret_cast<GetSecurityInfoFunction>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "GetSecurityInfo"));
  ASSERT_TRUE(getSecurityInfo);
  HANDLE readable = OpenFileMappingA(READ_CONTROL, FALSE, "Global\\QXTARVR.ServiceMapping");
  ASSERT_TRUE(readable) << GetLastError();
  ASSERT_EQ(getSecurityInfo(readable, 6 /* SE_KERNEL_OBJECT */, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(dacl);
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
  bool granted = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        EqualSid(&ace->SidStart, administrators))
      granted |= (ace->Mask & (GENERIC_ALL | FILE_MAP_WRITE)) != 0;
  }
  EXPECT_TRUE(granted);
  LocalFree(descriptor);
  CloseHandle(readable);
}

// A second name for somebody's file planted under the heartbeat's name must not make the
// service (the local system account) write into that file or remove it.
class NtServiceWithPlantedLink : public NtService {
 protected:
  void BeforeStart() override {
    std::ofstream("C:\\victim.txt") << "precious";
    ASSERT_TRUE(CreateHardLinkA(kHeartbeat.c_str(), "C:\\victim.txt", nullptr)) << GetLastError();
  }
};

TEST_F(NtServiceWithPlantedLink, LeavesThatFileAlone) {
  Block block("Global\\QXTARVR.ServiceMapping");
  ASSERT_TRUE(block.Open());
  ASSERT_TRUE(WaitForState(SERVICE_RUNNING));
  std::string victim;
  std::getline(std::ifstream("C:\\victim.txt"), victim);
  EXPECT_EQ(victim, "precious");
  block->keepRunning = 0;
  ASSERT_TRUE(WaitFor([&] { return block->stopped != 0; }));
  std::getline(std::ifstream("C:\\victim.txt"), victim);
  EXPECT_EQ(victim, "precious");
}

// The data folder is open to everyone: replaced by a link while the service runs, it must
// not lead the service to create or delete anything where the link leads, at its stop or at
// its next start. service_link.sh makes the swap when the test asks for it (Wine renames
// what a link leads to, not the link, so the swap is made outside Wine).
const char kSwapRequest[] = "C:\\swap-data-folder";
const char kElsewhere[] = "C:\\elsewhere\\";

class NtServiceWithDataLink : public NtService {
 protected:
  void SetUp() override {
    if (GetFileAttributesA(kElsewhere) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "run by service_link.sh";
    NtService::SetUp();
  }
};

std::string FolderListing(const char* folder) {
  std::string listing;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((std::string(folder) + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "(unreadable)";
  do listing += std::string(found.cFileName) + "\n";
  while (FindNextFileA(search, &found));
  FindClose(search);
  return listing;
}

TEST_F(NtServiceWithDataLink, CreatesAndDeletesNothingThroughIt) {
  std::string before = FolderListing(kElsewhere);
  ASSERT_NE(before.find("keep.txt"), std::string::npos);
  ASSERT_TRUE(WaitForState(SERVICE_RUNNING));
  std::ofstream(kSwapRequest) << "now";
  std::string dataFolder(kDataFolder, sizeof kDataFolder - 2);  // without the backslash
  ASSERT_TRUE(WaitFor([&] {
    DWORD attributes = GetFileAttributesA(dataFolder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }));
  ASSERT_EQ(FolderListing(kDataFolder), before) << "the data folder now leads elsewhere";

  SERVICE_STATUS status = {};
  ASSERT_TRUE(ControlService(service_, SERVICE_CONTROL_STOP, &status)) << GetLastError();
  ASSERT_TRUE(WaitForState(SERVICE_STOPPED));
  EXPECT_EQ(FolderListing(kElsewhere), before) << "at the stop";
  ASSERT_TRUE(StartServiceA(service_, 0, nullptr)) << GetLastError();
  ASSERT_TRUE(WaitForState(SERVICE_RUNNING));
  EXPECT_EQ(FolderListing(kElsewhere), before) << "at the start";
  EXPECT_TRUE(Exists(kHeartbeat));
}

TEST(ServiceProgramByHand, OnTheNtFamilyEndsWhenNotStartedByTheServiceManager) {
  if (IsWindows9x()) GTEST_SKIP() << "started by hand is the 9x road";
  STARTUPINFOA startup = {sizeof startup};
  PROCESS_INFORMATION process = {};
  char command[] = "\"" QX_PROGRAMS_DIR "/qxtarvr.exe\"";
  ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  ASSERT_EQ(WaitForSingleObject(process.hProcess, kPatienceMs), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 1u);
  EXPECT_FALSE(OpenFileMappingA(FILE_MAP_READ, FALSE, "Global\\QXTARVR.ServiceMapping"));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

struct WindowCount {
  DWORD process;
  int visible;
};

BOOL CALLBACK CountVisible(HWND window, LPARAM parameter) {
  auto* count = reinterpret_cast<WindowCount*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == count->process && IsWindowVisible(window)) ++count->visible;
  return TRUE;
}

int VisibleWindowsOf(DWORD process) {
  WindowCount count = {process, 0};
  EnumWindows(CountVisible, reinterpret_cast<LPARAM>(&count));
  return count.visible;
}

class HiddenProcess : public ServiceProgram {
 protected:
  void SetUp() override {
    if (!IsWindows9x()) GTEST_SKIP() << "the hidden process is the 9x road (run with Wine's version win98)";
    ServiceProgram::SetUp();
  }
};

// What RunServices does: the program started with its quoted path and no arguments.
TEST_F(HiddenProcess, RunsWithoutAWindowUntilTheSetupClearsKeepRunning) {
  STARTUPINFOA startup = {sizeof startup};
  PROCESS_INFORMATION process = {};
  std::string command = "\"" + kProgram + "\"";
  ASSERT_TRUE(
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, kProgramFolder, &startup, &process));
  Block block("QXTARVR.ServiceMapping");  // no "Global\" before NT 5.0
  ASSERT_TRUE(block.Open());
  ExpectFreshBlock(block);
  EXPECT_FALSE(OpenFileMappingA(FILE_MAP_READ, FALSE, "Global\\QXTARVR.ServiceMapping"));
  EXPECT_TRUE(Exists(kHeartbeat));

  EXPECT_EQ(VisibleWindowsOf(process.dwProcessId), 0);

  // A second start (RunServices at the next boot while one still runs) leaves the first alone.
  PROCESS_INFORMATION second = {};
  ASSERT_TRUE(
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, kProgramFolder, &startup, &second));
  ASSERT_EQ(WaitForSingleObject(second.hProcess, kPatienceMs), WAIT_OBJECT_0);
  DWORD secondExit = 0;
  GetExitCodeProcess(second.hProcess, &secondExit);
  EXPECT_EQ(secondExit, 1u);
  CloseHandle(second.hThread);
  CloseHandle(second.hProcess);
  EXPECT_EQ(block->keepRunning, 1);
  EXPECT_STREQ(block->serviceTitle, "QX Tarv Trial Edition");

  block->keepRunning = 0;
  ASSERT_TRUE(WaitFor([&] { return block->stopped != 0; }));
  ASSERT_EQ(WaitForSingleObject(process.hProcess, kPatienceMs), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_FALSE(Exists(kHeartbeat));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}
}  // namespace

// Shell folders, shortcuts, the file type and the service under Wine, against the real
// registry, the real shell link object and the real service control manager.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#define NO_SHLWAPI_STRFCNS  // its StrCat would name lstrcatA in place of the setup's own
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/registry.h"
#include "core/setup_context.h"
#include "integration/file_type.h"
#include "integration/services.h"
#include "integration/shortcuts.h"
#include "privileges/security_functions.h"
#include "support/shell_functions.h"
#include "support/text.h"
#include "tests/wine/service_block_owner.h"
#include "tests/wine/dialog_driver.h"
#include "ui/control_ids.h"
#include "ui/message_box.h"

namespace {
const char kInstalledPath[] = "Software\\QX Software\\Install Test\\Installed";
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

void DeleteTree(HKEY root, const std::string& path) { SHDeleteKeyA(root, path.c_str()); }

bool KeyExists(const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The REG_SZ value, or "<missing>".
std::string Value(HKEY root, const std::string& path, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<missing>";
  char data[2048] = "";
  DWORD size = sizeof data - 1, type = 0;
  LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return "<missing>";
  return type == REG_SZ ? std::string(data) : "<type " + std::to_string(type) + ">";
}
std::string Value(const std::string& path, const char* name) { return Value(HKEY_LOCAL_MACHINE, path, name); }
std::string Installed(const char* category, const char* name) {
  return Value(std::string(kInstalledPath) + "\\" + category, name);
}

void SetValue(HKEY root, const std::string& path, const char* name, DWORD type, const std::string& text) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(key);
}


// Each test writes its Installed record into a key of its own, as the install sequence does.
class Integration : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCaseTable();
    StrCopy(messageCaption, "QX Tarv Setup");
    DeleteTree(HKEY_LOCAL_MACHINE, "Software\\QX Software\\Install Test");
    CreateRegistryKey(HKEY_LOCAL_MACHINE, kInstalledPath, context.installedKey);
    for (HKEY& subkey : context.installedSubkeys) subkey = nullptr;
    StrCopy(context.baseName, "QXTarv");
    StrCopy(context.programDir, "C:\\Program Files\\QX Tarv\\");
  }
  void TearDown() override {
    CloseRecordSubkeys();
    RegCloseKey(context.installedKey);
    context.installedKey = nullptr;
  }
  // The record's subkeys are opened again at their next write.
  static void CloseRecordSubkeys() {
    for (HKEY& subkey : context.installedSubkeys) {
      if (subkey) RegCloseKey(subkey);
      subkey = nullptr;
    }
  }
};

// ---- shell folders ----

TEST_F(Integration, ShellFolderValuesAreExpandedAndEndWithABackslash) {
  HKEY root;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QX Shell Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root,
                            nullptr),
            ERROR_SUCCESS);
  char windows[MAX_PATH];
  GetEnvironmentVariableA("SystemRoot", windows, sizeof windows);
  struct Case {
    const char* name;
    DWORD type;
    std::string stored, expected;
  } cases[] = {
      {"Plain", REG_SZ, "C:\\Folder", "C:\\Folder\\"},
      {"Ended", REG_SZ, "C:\\Folder\\", "C:\\Folder\\"},
      {"Unexpanded", REG_SZ, "%SystemRoot%\\Fonts", "%SystemRoot%\\Fonts\\"},
      {"Expanded", REG_EXPAND_SZ, "%SystemRoot%\\Fonts", std::string(windows) + "\\Fonts\\"},
      {"Longest", REG_SZ, "C:\\" + std::string(507, 'a'), "C:\\" + std::string(507, 'a') + "\\"},
      {"NoRoomForBackslash", REG_SZ, "C:\\" + std::string(508, 'a'), ""},
      {"BeyondTheLimit", REG_SZ, "C:\\" + std::string(600, 'a'), ""},
      {"ExpandedTooLong", REG_EXPAND_SZ, "%SystemRoot%\\" + std::string(500, 'a'), ""},
      {"Empty", REG_SZ, "", ""},  // not the root "\\"
      {"EmptyExpanded", REG_EXPAND_SZ, "", ""},
  };
  for (const Case& c : cases) SetValue(root, kShellFolders, c.name, c.type, c.stored);
  for (const Case& c : cases) {
    char out[512] = "unchanged";
    ReadShellFolder(root, c.name, out);
    EXPECT_EQ(out, c.expected) << c.name;
  }
  char out[512] = "unchanged";
  ReadShellFolder(root, "Missing", out);
  EXPECT_STREQ(out, "");
  RegCloseKey(root);
  DeleteTree(HKEY_CURRENT_USER, "Software\\QX Shell Test");
}

TEST_F(Integration, AllUsersFoldersComeFirstThenTheUsersOwn) {
  SetValue(HKEY_LOCAL_MACHINE, kShellFolders, "Common Programs", REG_SZ, "C:\\All\\Programs");
  SetValue(HKEY_CURRENT_USER, kShellFolders, "Programs", REG_SZ, "C:\\Mine\\Programs");
  char out[512];
  GetShellFolder("Programs", out);
  EXPECT_STREQ(out, "C:\\All\\Programs\\");

  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kShellFolders, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegDeleteValueA(key, "Common Programs");
  RegCloseKey(key);
  GetShellFolder("Programs", out);
  EXPECT_STREQ(out, "C:\\Mine\\Programs\\");

  // An all-users value that is there but empty names no folder either.
  SetValue(HKEY_LOCAL_MACHINE, kShellFolders, "Common Programs", REG_SZ, "");
  GetShellFolder("Programs", out);
  EXPECT_STREQ(out, "C:\\Mine\\Programs\\");
}

// ---- shortcuts ----

struct Link {
  std::string path, arguments, description;
  int showCommand = 0;
};

Link ReadLink(const std::string& file) {
  Link link;
  IShellLinkA* shell = nullptr;
  CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, reinterpret_cast<void**>(&shell));
  if (!shell) return link;
  IPersistFile* persist = nullptr;
  shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  wchar_t wide[1024];
  MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, 1024);
  if (persist && SUCCEEDED(persist->Load(wide, STGM_READ))) {
    char text[1024] = "";
    shell->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
    link.path = text;
    text[0] = 0;
    shell->GetArguments(text, sizeof text);
    link.arguments = text;
    text[0] = 0;
    shell->GetDescription(text, sizeof text);
    link.description = text;
    shell->GetShowCmd(&link.showCommand);
  }
  if (persist) persist->Release();
  shell->Release();
  return link;
}

class Shortcuts : public Integration {
 protected:
  void SetUp() override {
    Integration::SetUp();
    CoInitialize(nullptr);
    CreateDirectoryA("C:\\links", nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    Integration::TearDown();
  }
};

TEST_F(Shortcuts, TheLinkStartsItsTargetIsDescribedByItsNameAndIsRecordedUnderItsKind) {
  CreateShortcut("C:\\windows\\notepad.exe", nullptr, "QX Tarv", "C:\\links\\", "Application");
  Link link = ReadLink("C:\\links\\QX Tarv.lnk");
  EXPECT_EQ(link.path, "C:\\windows\\notepad.exe");
  EXPECT_EQ(link.arguments, "");
  EXPECT_EQ(link.description, "QX Tarv");
  // The link format keeps 1, 3 and 7 only and reads every other show command as 1.
  EXPECT_EQ(link.showCommand, SW_SHOWNORMAL);
  EXPECT_EQ(Installed("Files", "Application"), "C:\\links\\QX Tarv.lnk");

  // Made again: the same file and the same record, now with arguments.
  CreateShortcut("C:\\windows\\regedit.exe", "/s", "QX Tarv", "C:\\links\\", "Application");
  link = ReadLink("C:\\links\\QX Tarv.lnk");
  EXPECT_EQ(link.path, "C:\\windows\\regedit.exe");
  EXPECT_EQ(link.arguments, "/s");
  EXPECT_EQ(Installed("Files", "Application"), "C:\\links\\QX Tarv.lnk");
}

TEST_F(Shortcuts, AnEmptyFolderMeansTheCurrentDirectory) {
  SetCurrentDirectoryA("C:\\links");
  CreateShortcut("C:\\windows\\notepad.exe", nullptr, "Uninstall QX Tarv", "", "Uninstaller");
  EXPECT_EQ(ReadLink("C:\\links\\Uninstall QX Tarv.lnk").description, "Uninstall QX Tarv");
  EXPECT_EQ(Installed("Files", "Uninstaller"), "C:\\links\\Uninstall QX Tarv.lnk");  // where it can be found again
}

TEST_F(Shortcuts, APathBeyondItsBufferIsRefusedWithoutAFileOrARecord) {
  std::string folder = "C:\\links\\" + std::string(1000, 'f') + "\\";  // 1010 + name + ".lnk" > 1023
  EXPECT_EQ(CreateShortcut("C:\\windows\\notepad.exe", nullptr, "QX Tarv Help", folder.c_str(), "Help"),
            DWORD(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(Installed("Files", "Help"), "<missing>");
  std::string fits(1023 - 4 - 12, 'x');  // folder + name + ".lnk" exactly 1023 characters
  // It fits the buffer, but no such folder exists: the save's refusal, and no record.
  EXPECT_NE(CreateShortcut("C:\\windows\\notepad.exe", nullptr, "QX Tarv Help", fits.c_str(), "Help"), 0u);
  EXPECT_EQ(Installed("Files", "Help"), "<missing>");
}

// A shortcut file that cannot be written gives the system's refusal and is not recorded; what
// stood there before stays as it was.
TEST_F(Shortcuts, AShortcutThatCannotBeWrittenGivesItsRefusalAndNoRecord) {
  DeleteFileA("C:\\links\\Held.lnk");
  ASSERT_EQ(CreateShortcut("C:\\windows\\notepad.exe", nullptr, "Held", "C:\\links\\", "Icon"), 0u);
  // Another program holds the earlier shortcut open, sharing nothing.
  HANDLE held = CreateFileA("C:\\links\\Held.lnk", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  CreateDirectoryA("C:\\links\\A Folder.lnk", nullptr);
  const struct {
    const char* folder;
    const char* name;
    DWORD refusal;
  } cases[] = {
      {"C:\\links\\no such folder\\", "QX Tarv", ERROR_PATH_NOT_FOUND},
      {"C:\\links\\", "Held", ERROR_SHARING_VIOLATION},
      {"C:\\links\\", "A Folder", ERROR_ACCESS_DENIED},  // never set aside as an earlier shortcut
  };
  for (const auto& c : cases) {
    DeleteTree(HKEY_LOCAL_MACHINE, std::string(kInstalledPath) + "\\Files");
    CloseRecordSubkeys();
    EXPECT_EQ(CreateShortcut("C:\\windows\\regedit.exe", nullptr, c.name, c.folder, "Application"), c.refusal)
        << c.folder << c.name;
    EXPECT_EQ(Installed("Files", "Application"), "<missing>") << c.folder << c.name;
  }
  CloseHandle(held);
  EXPECT_EQ(ReadLink("C:\\links\\Held.lnk").path, "C:\\windows\\notepad.exe");
  EXPECT_TRUE(RemoveDirectoryA("C:\\links\\A Folder.lnk"));  // still there, and still empty
}

// ---- file type ----

TEST_F(Integration, TheProductsFileTypeNamesItsClassIconAndNoOpenCommand) {
  DeleteTree(HKEY_LOCAL_MACHINE, "Software\\Classes\\.qxt");
  DeleteTree(HKEY_LOCAL_MACHINE, "Software\\Classes\\QXTarv.Config");
  RegisterFileType(".qxt", "Config", "QX Tarv Configuration File", nullptr, 0, true);
  EXPECT_EQ(Value("Software\\Classes\\.qxt", nullptr), "QXTarv.Config");
  EXPECT_EQ(Value("Software\\Classes\\QXTarv.Config", nullptr), "QX Tarv Configuration File");
  EXPECT_EQ(Value("Software\\Classes\\QXTarv.Config\\DefaultIcon", nullptr), "C:\\Program Files\\QX Tarv\\QXTarv.exe,0");
  EXPECT_FALSE(KeyExists("Software\\Classes\\QXTarv.Config\\Shell"));
  EXPECT_EQ(Installed("Keys", "QXTarv.Config"), "Software\\Classes\\QXTarv.Config");
  EXPECT_EQ(Installed("Keys", ".qxt"), "Software\\Classes\\.qxt");
}

TEST_F(Integration, AFileTypeWithoutExtensionHasItsClassOnlyWithAnOpenCommand) {
  RegisterFileType(nullptr, "Report", "QX Report", "QXView", 3, false);
  const std::string cls = "Software\\Classes\\QXTarv.Report";
  EXPECT_EQ(Value(cls, nullptr), "QX Report");
  EXPECT_EQ(Value(cls + "\\DefaultIcon", nullptr), "C:\\Program Files\\QX Tarv\\QXView.exe,3");
  EXPECT_EQ(Value(cls + "\\Shell\\Open\\Command", nullptr), "\"C:\\Program Files\\QX Tarv\\QXView.exe\" \"%1\"");
  EXPECT_EQ(Installed("Keys", "QXTarv.Report"), cls);
  HKEY keys;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kInstalledPath) + "\\Keys").c_str(), 0, KEY_READ, &keys),
            ERROR_SUCCESS);
  DWORD count = 0;
  RegQueryInfoKeyA(keys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(keys);
  EXPECT_EQ(count, 1u);  // no extension recorded
}

// Every text is composed before anything is written: when one would not fit, nothing is.
TEST_F(Integration, AFileTypeWhoseTextsWouldNotFitWritesNothing) {
  const std::string cls = "Software\\Classes\\QXTarv.Long";
  const struct {
    size_t directory;  // programDir's length
    std::string typeWord;
    bool written;
  } cases[] = {
      {1007, "Long", false},  // only the command would not fit, though it is not asked for
      {10, "Long" + std::string(250, 'x'), false},  // the class's key path would not fit
      {1006, "Long", true},  // the open command, the longest text, fills its 1024 bytes exactly
  };
  for (const auto& c : cases) {
    DeleteTree(HKEY_LOCAL_MACHINE, cls);
    DeleteTree(HKEY_LOCAL_MACHINE, "Software\\Classes\\.qxlong");
    std::string directory = "C:\\" + std::string(c.directory - 4, 'd') + "\\";
    StrCopy(context.programDir, directory.c_str());
    RegisterFileType(".qxlong", c.typeWord.c_str(), "Long", nullptr, 0, true);
    EXPECT_EQ(KeyExists("Software\\Classes\\.qxlong"), c.written) << c.directory;
    EXPECT_EQ(Installed("Keys", ".qxlong") != "<missing>", c.written) << c.directory;
    if (c.written) {
      EXPECT_EQ(Value(cls + "\\DefaultIcon", nullptr), directory + "QXTarv.exe,0");
    }
  }
  DeleteTree(HKEY_LOCAL_MACHINE, cls);
  DeleteTree(HKEY_LOCAL_MACHINE, "Software\\Classes\\.qxlong");
}

// ---- services ----

struct ServiceConfig {
  DWORD type = 0, start = 0, errorControl = 0;
  std::string path, displayName, description;
};

std::optional<ServiceConfig> QueryService(const char* name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_CONFIG);
  if (!service) {
    CloseServiceHandle(manager);
    return std::nullopt;
  }
  ServiceConfig config;
  alignas(8) BYTE buffer[8192];
  DWORD needed = 0;
  auto* q = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
  if (QueryServiceConfigA(service, q, sizeof buffer, &needed)) {
    config.type = q->dwServiceType;
    config.start = q->dwStartType;
    config.errorControl = q->dwErrorControl;
    config.path = q->lpBinaryPathName ? q->lpBinaryPathName : "";
    config.displayName = q->lpDisplayName ? q->lpDisplayName : "";
  }
  if (QueryServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, buffer, sizeof buffer, &needed)) {
    auto* d = reinterpret_cast<SERVICE_DESCRIPTIONA*>(buffer);
    config.description = d->lpDescription ? d->lpDescription : "";
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return config;
}

class Services : public Integration {
 protected:
  void SetUp() override {
    Integration::SetUp();
    LoadServiceFunctions();
  }
};

TEST_F(Services, TheServiceFunctionsAreFoundInTheSystemLibrary) {
  EXPECT_TRUE(serviceFunctionsAvailable);
  // Every entry holds the function of its own name: the table is filled from a list of names.
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  const struct {
    FARPROC entry;
    const char* name;
  } entries[] = {
      {reinterpret_cast<FARPROC>(serviceFunctions.ChangeServiceConfigA), "ChangeServiceConfigA"},
      {reinterpret_cast<FARPROC>(serviceFunctions.ChangeServiceConfig2A), "ChangeServiceConfig2A"},
      {reinterpret_cast<FARPROC>(serviceFunctions.CloseServiceHandle), "CloseServiceHandle"},
      {reinterpret_cast<FARPROC>(serviceFunctions.CreateServiceA), "CreateServiceA"},
      {reinterpret_cast<FARPROC>(serviceFunctions.DeleteService), "DeleteService"},
      {reinterpret_cast<FARPROC>(serviceFunctions.OpenSCManagerA), "OpenSCManagerA"},
      {reinterpret_cast<FARPROC>(serviceFunctions.OpenServiceA), "OpenServiceA"},
      {reinterpret_cast<FARPROC>(serviceFunctions.StartServiceA), "StartServiceA"},
  };
  for (const auto& e : entries) {
    EXPECT_NE(e.entry, nullptr) << e.name;
    EXPECT_EQ(e.entry, GetProcAddress(advapi, e.name)) << e.name;
  }
}

HMODULE LoadStub(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory = path;
  directory.erase(directory.find_last_of('\\') + 1);
  return LoadLibraryA((directory + name).c_str());
}

// The table counts only with every required function, whether the install calls it or not;
// ChangeServiceConfig2A, which NT 4.0 lacks, does not count.
TEST_F(Services, TheTableIsAvailableOnlyWithEveryRequiredFunction) {
  ServiceFunctions system = serviceFunctions;
  HMODULE nt40 = LoadStub("advapi_services_nt40.dll");
  HMODULE withoutDeleteService = LoadStub("advapi_services_without_deleteservice.dll");
  ASSERT_TRUE(nt40 && withoutDeleteService);

  EXPECT_TRUE(FillServiceFunctions(nt40));
  EXPECT_EQ(serviceFunctions.ChangeServiceConfig2A, nullptr);
  EXPECT_NE(serviceFunctions.StartServiceA, nullptr);
  EXPECT_FALSE(FillServiceFunctions(withoutDeleteService));
  EXPECT_EQ(serviceFunctions.DeleteService, nullptr);
  EXPECT_NE(serviceFunctions.ChangeServiceConfig2A, nullptr);
  serviceFunctions = system;
}

// The shell and COM functions are loaded when first needed, each from its own library.
TEST(ShellFunctionsTable, EveryEntryHoldsTheFunctionOfItsName) {
  ASSERT_TRUE(LoadShellFunctions());
  HMODULE ole = GetModuleHandleA("ole32.dll");
  HMODULE shell = GetModuleHandleA("shell32.dll");
  const struct {
    FARPROC entry;
    HMODULE library;
    const char* name;
  } entries[] = {
      {reinterpret_cast<FARPROC>(shellFunctions.CoInitialize), ole, "CoInitialize"},
      {reinterpret_cast<FARPROC>(shellFunctions.CoUninitialize), ole, "CoUninitialize"},
      {reinterpret_cast<FARPROC>(shellFunctions.CoCreateInstance), ole, "CoCreateInstance"},
      {reinterpret_cast<FARPROC>(shellFunctions.CoGetMalloc), ole, "CoGetMalloc"},
      {reinterpret_cast<FARPROC>(shellFunctions.SHBrowseForFolderA), shell, "SHBrowseForFolderA"},
      {reinterpret_cast<FARPROC>(shellFunctions.SHGetPathFromIDListA), shell, "SHGetPathFromIDListA"},
  };
  for (const auto& e : entries) {
    EXPECT_NE(e.entry, nullptr) << e.name;
    EXPECT_EQ(e.entry, GetProcAddress(e.library, e.name)) << e.name;
  }
  EXPECT_TRUE(LoadShellFunctions()) << "a second call answers the same";
}

// Wine keeps a service's description but not its failure actions: those are seen on their
// way to the system, through the setup's own function table.
SERVICE_FAILURE_ACTIONSA seenFailure;
std::vector<SC_ACTION> seenActions;
BOOL(WINAPI* realChangeServiceConfig2)(SC_HANDLE, DWORD, LPVOID);
BOOL WINAPI RecordingChangeServiceConfig2(SC_HANDLE service, DWORD level, LPVOID info) {
  if (level == SERVICE_CONFIG_FAILURE_ACTIONS) {
    seenFailure = *static_cast<SERVICE_FAILURE_ACTIONSA*>(info);
    seenActions.assign(seenFailure.lpsaActions, seenFailure.lpsaActions + seenFailure.cActions);
  }
  return realChangeServiceConfig2(service, level, info);
}

TEST_F(Services, ANewServiceStartsAutomaticallyWithItsDescriptionAndRestarts) {
  realChangeServiceConfig2 = serviceFunctions.ChangeServiceConfig2A;
  serviceFunctions.ChangeServiceConfig2A = RecordingChangeServiceConfig2;
  // A program that does not exist: the service is created and its failed start is ignored.
  bool installed = InstallNtService("QXTEST1", "QX Test One", "\"C:\\nowhere\\QXTEST1.exe\"", "Test description.");
  serviceFunctions.ChangeServiceConfig2A = realChangeServiceConfig2;
  ASSERT_TRUE(installed);
  auto config = QueryService("QXTEST1");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->type, DWORD(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(config->start, DWORD(SERVICE_AUTO_START));
  EXPECT_EQ(config->errorControl, DWORD(SERVICE_ERROR_IGNORE));
  EXPECT_EQ(config->path, "\"C:\\nowhere\\QXTEST1.exe\"");
  EXPECT_EQ(config->displayName, "QX Test One");
  EXPECT_EQ(config->description, "Test description.");

  EXPECT_EQ(seenFailure.dwResetPeriod, 180u);
  EXPECT_EQ(seenFailure.lpRebootMsg, nullptr);
  EXPECT_EQ(seenFailure.lpCommand, nullptr);
  ASSERT_EQ(seenActions.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seenActions[i].Type, SC_ACTION_RESTART);
    EXPECT_EQ(seenActions[i].Delay, 20000u);
  }
  EXPECT_EQ(seenActions[3].Type, SC_ACTION_NONE);
  EXPECT_EQ(seenActions[3].Delay, 0u);
}

TEST_F(Services, AnExistingServiceIsReconfiguredToStartAutomaticallyFromTheNewPath) {
  ASSERT_TRUE(InstallNtService("QXTEST2", "QX Test Two", "\"C:\\old\\QXTEST2.exe\"", "Old."));
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = OpenServiceA(manager, "QXTEST2", SERVICE_CHANGE_CONFIG);
  ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);

  ASSERT_TRUE(InstallNtService("QXTEST2", "QX Test Two Again", "\"C:\\new\\QXTEST2.exe\"", "New."));
  auto config = QueryService("QXTEST2");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->start, DWORD(SERVICE_AUTO_START));
  EXPECT_EQ(config->path, "\"C:\\new\\QXTEST2.exe\"");
  EXPECT_EQ(config->displayName, "QX Test Two Again");
  EXPECT_EQ(config->description, "New.");
}

TEST_F(Services, WithoutChangeServiceConfig2TheServiceHasNoDescription) {
  auto saved = serviceFunctions.ChangeServiceConfig2A;
  serviceFunctions.ChangeServiceConfig2A = nullptr;
  bool installed = InstallNtService("QXTEST3", "QX Test Three", "\"C:\\nowhere\\QXTEST3.exe\"", "Unused.");
  serviceFunctions.ChangeServiceConfig2A = saved;
  ASSERT_TRUE(installed);
  auto config = QueryService("QXTEST3");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->description, "");
}

TEST_F(Services, WithoutTheRequiredFunctionsNoServiceIsMade) {
  serviceFunctionsAvailable = false;
  EXPECT_FALSE(InstallNtService("QXTEST4", "QX Test Four", "\"C:\\nowhere\\QXTEST4.exe\"", "Unused."));
  EXPECT_FALSE(QueryService("QXTEST4"));
}

TEST_F(Services, InstallServiceOnTheNtFamilyRecordsTheServiceByName) {
  StrCopy(context.programDir, "C:\\nowhere\\");
  InstallService("QXTEST5", "QX Test Five", "Five.");
  auto config = QueryService("QXTEST5");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->path, "\"C:\\nowhere\\QXTEST5.exe\"");
  EXPECT_EQ(Installed("Services", "QXTEST5"), "QXTEST5");
}

TEST_F(Services, RunEntriesAreWrittenQuotedWithTheirArgumentsAndRecorded) {
  const std::string base = "Software\\Microsoft\\Windows\\CurrentVersion\\";
  RegisterRunEntry("QXRUN", nullptr, true, false);
  EXPECT_EQ(Value(base + "RunServices", "QXRUN"), "\"C:\\Program Files\\QX Tarv\\QXRUN.exe\"");
  EXPECT_EQ(Installed("Values", "Run.QXRUN"), base + "RunServices\\QXRUN");
  RegisterRunEntry("QXRUN2", "-quiet", false, false);
  EXPECT_EQ(Value(base + "Run", "QXRUN2"), "\"C:\\Program Files\\QX Tarv\\QXRUN2.exe\" -quiet");
  EXPECT_EQ(Installed("Values", "Run.QXRUN2"), base + "Run\\QXRUN2");
}

// ---- stopping a running service ----

// The running service's side of the block, held by the test.
class HeldBlock {
 public:
  // asTheService: made as the service makes it; otherwise as somebody else who took the name first.
  explicit HeldBlock(const std::string& title, bool asTheService = true) {
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, asTheService ? &security_.attributes : nullptr, PAGE_READWRITE, 0,
                                  sizeof(ServiceMapping), "Global\\QXTEST.ServiceMapping");
    block_ = static_cast<ServiceMapping*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(ServiceMapping)));
    block_->keepRunning = 1;
    block_->stopped = 0;
    memset(block_->serviceTitle, 'Z', sizeof block_->serviceTitle);
    memcpy(block_->serviceTitle, title.data(), std::min(title.size() + 1, sizeof block_->serviceTitle));
  }
  ~HeldBlock() {
    UnmapViewOfFile(block_);
    CloseHandle(mapping_);
  }
  volatile ServiceMapping* block() { return block_; }

 private:
  AdministratorsOwnedBlock security_;
  HANDLE mapping_;
  ServiceMapping* block_;
};

const char kTail[] = " Service is currently running.\r\n\r\nThe Installer must shut this service down in order to continue.";

struct Question {
  std::string text, button1, button2;
  bool thirdVisible = true;
};

// Answers the question with button, keeping what it showed.
std::thread Answer(Question& seen, int button) {
  return std::thread([&seen, button] {
    HWND box = dialog_driver::WaitForWindow("QX Tarv Setup");
    if (!box) return;
    seen.text = dialog_driver::ItemText(box, MSGBOX_TEXT);
    seen.button1 = dialog_driver::ItemText(box, MSGBOX_BUTTON1);
    seen.button2 = dialog_driver::ItemText(box, MSGBOX_BUTTON2);
    HWND third = GetDlgItem(box, MSGBOX_BUTTON3);
    seen.thirdVisible = third && IsWindowVisible(third);
    dialog_driver::Click(box, button);
  });
}

TEST_F(Services, WithNoBlockNothingIsRunningAndNothingIsAsked) {
  ServiceMappingHandle mapping{reinterpret_cast<HANDLE>(1), nullptr};
  EXPECT_FALSE(OpenServiceMapping("QXTEST", mapping));
  EXPECT_EQ(mapping.mapping, nullptr);
  EXPECT_TRUE(StopRunningService("QXTEST"));
}

TEST_F(Services, ABlockSomebodyElseMadeFirstIsNotTrusted) {
  LoadSecurityFunctions();  // the owner is read through them, as at the setup's start
  ASSERT_TRUE(securityFunctionsAvailable);
  HeldBlock held("QX Tarv Trial Edition", false);
  ServiceMappingHandle mapping{reinterpret_cast<HANDLE>(1), nullptr};
  EXPECT_FALSE(OpenServiceMapping("QXTEST", mapping));
  EXPECT_EQ(mapping.mapping, nullptr);
  EXPECT_TRUE(StopRunningService("QXTEST"));  // nothing asked, nothing waited for
  EXPECT_EQ(held.block()->keepRunning, 1);
}

TEST_F(Services, ContinueAsksTheServiceToStopAndGoesOnOnceItHas) {
  HeldBlock held("QX Tarv Trial Edition");
  std::atomic<bool> sawStopRequest{false};
  std::thread service([&] {
    for (int i = 0; i < 500 && held.block()->keepRunning; ++i) Sleep(10);
    sawStopRequest = held.block()->keepRunning == 0;
    held.block()->stopped = 1;
  });
  Question seen;
  std::thread person = Answer(seen, 101);
  EXPECT_TRUE(StopRunningService("QXTEST"));
  person.join();
  service.join();
  EXPECT_TRUE(sawStopRequest);
  EXPECT_EQ(seen.text, std::string("The QX Tarv Trial Edition") + kTail);
  EXPECT_EQ(seen.button1, "Continue");
  EXPECT_EQ(seen.button2, "Cancel");
  EXPECT_FALSE(seen.thirdVisible);
}

TEST_F(Services, CancelLeavesTheServiceRunning) {
  HeldBlock held("QX Tarv Trial Edition");
  Question seen;
  std::thread person = Answer(seen, 102);
  EXPECT_FALSE(StopRunningService("QXTEST"));
  person.join();
  EXPECT_EQ(held.block()->keepRunning, 1);
}

TEST_F(Services, ATitleWithoutItsZeroIsReadWithinItsSixtyFourBytes) {
  HeldBlock held(std::string(64, 'T'));  // fills the field; no zero follows in the block
  Question seen;
  std::thread person = Answer(seen, 102);
  StopRunningService("QXTEST");
  person.join();
  EXPECT_EQ(seen.text, "The " + std::string(64, 'T') + kTail);
}

// ---- refusals ----

// The key HKEY_LOCAL_MACHINE\path (made when absent) grants nobody any access, or, with allow,
// everybody all access again.
void DenyKey(const std::string& path, bool allow = false) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, WRITE_DAC, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  SECURITY_DESCRIPTOR descriptor;
  ACL empty;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  InitializeAcl(&empty, sizeof empty, ACL_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, allow ? nullptr : &empty, FALSE);
  EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
  RegCloseKey(key);
}

// A record that cannot be written is kept as the first refusal, which is asked for once.
TEST_F(Integration, ARefusedRecordIsKeptUntilItIsAskedFor) {
  TakeRecordRefusal();
  RecordInstalled(Keys, "Uninstall", "Software\\Somewhere");
  EXPECT_EQ(TakeRecordRefusal(), ERROR_SUCCESS);
  DenyKey(std::string(kInstalledPath) + "\\Files");
  RecordInstalled(Files, "QXTarv.exe", "C:\\Program Files\\QX Tarv\\QXTarv.exe");
  RecordInstalled(Keys, "Other", "Software\\Elsewhere");  // written: the refusal stays the first one
  EXPECT_EQ(Installed("Keys", "Other"), "Software\\Elsewhere");
  EXPECT_EQ(TakeRecordRefusal(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(TakeRecordRefusal(), ERROR_SUCCESS);
  DenyKey(std::string(kInstalledPath) + "\\Files", true);
}

// A key of the file type that the registry refuses fails the install with its message; nothing
// is recorded and the keys after it are not written.
TEST_F(Integration, AFileTypeKeyThatIsRefusedFailsTheInstall) {
  const std::string cls = "Software\\Classes\\QXTarv.Config";
  for (const std::string& denied : {std::string("Software\\Classes\\.qxt"), cls}) {
    DeleteTree(HKEY_LOCAL_MACHINE, "Software\\Classes\\.qxt");
    DeleteTree(HKEY_LOCAL_MACHINE, cls);
    DenyKey(denied);
    context.exitCode = 0;
    Question seen;
    std::thread person = Answer(seen, 101);
    EXPECT_FALSE(RegisterFileType(".qxt", "Config", "QX Tarv Configuration File", nullptr, 0, true)) << denied;
    person.join();
    EXPECT_EQ(seen.text, "The file type QXTarv.Config cannot be registered.\r\nWindows Error #5.") << denied;
    EXPECT_EQ(context.exitCode, 1603u) << denied;
    EXPECT_EQ(Installed("Keys", "QXTarv.Config"), "<missing>") << denied;
    EXPECT_EQ(Installed("Keys", ".qxt"), "<missing>") << denied;
    if (denied != cls) {
      EXPECT_FALSE(KeyExists(cls)) << "the class after a refused extension";
    }
    DenyKey(denied, true);
  }
  context.exitCode = 0;
  DeleteTree(HKEY_LOCAL_MACHINE, "Software\\Classes\\.qxt");
  DeleteTree(HKEY_LOCAL_MACHINE, cls);
}
}  // namespace

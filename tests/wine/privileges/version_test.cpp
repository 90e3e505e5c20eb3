// One Windows version, chosen for the Wine prefix before the program starts (QX_WINDOWS_VERSION
// names it): what the setup makes of it, and a full administrator check that shows no dialog.
#include <cctype>
#include <cstdlib>
#include <string>

#include "privileges/admin_check.h"
#include "privileges/system_version.h"
#include "privileges_fixture.h"

namespace {

struct Expected {
  const char* wineVersion;
  bool nt;
  uint32_t major, minor;
  const char* sspiLibrary;
  bool sspiLogon;
};
constexpr Expected kVersions[] = {
    {"win98", false, 4, 10, "secur32.dll", true}, {"nt40", true, 4, 0, "security.dll", true},
    {"win2k", true, 5, 0, "secur32.dll", true},   {"winxp", true, 5, 1, "secur32.dll", false},
    {"win7", true, 6, 1, "secur32.dll", false},
};

const Expected* ThisVersion() {
  const char* name = std::getenv("QX_WINDOWS_VERSION");
  for (const Expected& e : kVersions)
    if (name && std::string(name) == e.wineVersion) return &e;
  return nullptr;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The library is loaded, and from the system directory.
bool LoadedFromSystemDirectory(const char* name) {
  HMODULE module = GetModuleHandleA(name);
  char path[MAX_PATH] = "", system[MAX_PATH] = "";
  if (!module || !GetModuleFileNameA(module, path, MAX_PATH)) return false;
  GetSystemDirectoryA(system, MAX_PATH);
  return Lower(path) == Lower(std::string(system) + "\\" + name);
}

class VersionTest : public PrivilegesTest {
 protected:
  void SetUp() override {
    expected_ = ThisVersion();
    ASSERT_NE(expected_, nullptr) << "QX_WINDOWS_VERSION names no version this test knows";
    PrivilegesTest::SetUp();
  }
  const Expected* expected_ = nullptr;
};

TEST_F(VersionTest, AnswersTheVersionOfTheSystem) {
  EXPECT_EQ(IsWindowsNT(), expected_->nt);
  EXPECT_EQ(WindowsMajorVersion(), expected_->major);
  EXPECT_EQ(WindowsMinorVersion(), expected_->minor);
  EXPECT_EQ(useSspiLogon, expected_->sspiLogon);
}

TEST_F(VersionTest, LoadsTheSecurityLibrariesOfThisVersionFromTheSystemDirectory) {
  EXPECT_TRUE(securityFunctionsAvailable);
  EXPECT_TRUE(LoadedFromSystemDirectory("advapi32.dll"));
  EXPECT_STREQ(SspiLibraryName(), expected_->sspiLibrary);
  ASSERT_TRUE(SspiAvailable());
  EXPECT_TRUE(LoadedFromSystemDirectory(expected_->sspiLibrary));
  if (std::string(expected_->sspiLibrary) != "security.dll") {
    EXPECT_EQ(GetModuleHandleA("security.dll"), nullptr);
  }
  EXPECT_TRUE(SspiAvailable());  // answered from the cache
}

// Counts (and refuses) the windows the calls try to create: an administrator sees none.
int windowsAttempted;
LRESULT CALLBACK RefuseWindows(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    ++windowsAttempted;
    return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(VersionTest, AnAdministratorPassesWithoutADialog) {
  EXPECT_EQ(TestAdministrator(), 1);
  HHOOK hook = SetWindowsHookExA(WH_CBT, RefuseWindows, nullptr, GetCurrentThreadId());
  bool result = EnsureAdministrator(nullptr, "run Setup");
  UnhookWindowsHookEx(hook);
  EXPECT_TRUE(result);
  EXPECT_EQ(windowsAttempted, 0);
  EXPECT_FALSE(impersonating);
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));  // nobody impersonated
}

}  // namespace

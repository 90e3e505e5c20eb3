// The built stub's manifest, read back by the system's own manifest parser (an activation
// context made from the stub's resource 1), and what the system does with it in a program that
// carries the same resources: this test.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/wine/child_run.h"

namespace {

// The manifest resource (type 24, number 1) of a module, as its bytes.
std::string ManifestOf(HMODULE module) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  if (!found) return "";
  return std::string(static_cast<const char*>(LockResource(LoadResource(module, found))), SizeofResource(module, found));
}

// An activation context from the stub's manifest, as the loader makes one when it starts it.
class StubManifest : public testing::Test {
 protected:
  void SetUp() override {
    ACTCTXA request = {};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = QX_SETUP_STUB;
    request.lpResourceName = MAKEINTRESOURCEA(1);
    context_ = CreateActCtxA(&request);
    ASSERT_NE(context_, INVALID_HANDLE_VALUE) << "the manifest does not parse: error " << GetLastError();
  }
  void TearDown() override {
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
  }

  // A windowsSettings value in its namespace; empty when the manifest has none.
  std::wstring Setting(const wchar_t* space, const wchar_t* name) {
    using QueryActCtxSettings = BOOL(WINAPI*)(DWORD, HANDLE, PCWSTR, PCWSTR, PWSTR, SIZE_T, SIZE_T*);
    auto query = reinterpret_cast<QueryActCtxSettings>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryActCtxSettingsW"));
    if (!query) return L"(no QueryActCtxSettingsW)";
    wchar_t value[128] = L"";
    SIZE_T written = 0;
    if (!query(0, context_, space, name, value, 128, &written)) return L"";
    return value;
  }

  HANDLE context_ = INVALID_HANDLE_VALUE;
};

TEST_F(StubManifest, AsksForAnAdministratorWithoutUiAccess) {
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level = {};
  ASSERT_TRUE(QueryActCtxW(0, context_, nullptr, RunlevelInformationInActivationContext, &level, sizeof level, nullptr));
  EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_REQUIRE_ADMIN);
  EXPECT_EQ(level.UiAccess, 0u);
}

TEST_F(StubManifest, NamesVistaToElevenAsSupported) {
  // The layout of Windows 10's SDK, which Wine keeps: each element also has its maxversiontested
  // (older headers lack it).
  struct Element {
    GUID id;
    DWORD type;  // ACTCTX_COMPATIBILITY_ELEMENT_TYPE
    ULONGLONG maxVersionTested;
  };
  struct Compatibility {
    DWORD elementCount;
    Element elements[8];
  } compatibility = {};
  ASSERT_TRUE(QueryActCtxW(0, context_, nullptr, CompatibilityInformationInActivationContext, &compatibility,
                           sizeof compatibility, nullptr));
  // Vista, 7, 8, 8.1, 10 and 11, the documented identifiers in order.
  const GUID expected[] = {
      {0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}},
      {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}},
      {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}},
      {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}},
      {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}},
  };
  ASSERT_EQ(compatibility.elementCount, std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(compatibility.elements[i].type, static_cast<DWORD>(ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS)) << i;
    EXPECT_TRUE(IsEqualGUID(compatibility.elements[i].id, expected[i])) << i;
  }
}

TEST_F(StubManifest, IsPerMonitorV2AwareWithASystemAwareFallback) {
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true/pm");
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"), L"PerMonitorV2, System");
}

// The stub's manifest is this program's: what the system makes of it here it makes of the setup.
TEST(OwnManifest, IsTheStubs) {
  HMODULE stub = LoadLibraryExA(QX_SETUP_STUB, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(stub, nullptr);
  EXPECT_NE(ManifestOf(stub), "");
  EXPECT_EQ(ManifestOf(stub), ManifestOf(GetModuleHandleA(nullptr)));
  FreeLibrary(stub);
}

// In a prefix that plays Windows 10, which names itself only to a program that names it
// supported (6.2 otherwise). (Wine treats every program as aware of each monitor's DPI, with
// or without the manifest's entries: there is nothing to see of them here.)
TEST(OwnManifest, LetsWindows10NameItself) {
  const char version[] = "win10";
  EXPECT_EQ(child_run::RunWith("Software\\Wine", "Version", REG_SZ, version, sizeof version, "OwnManifest.InAWindows10Prefix",
                               "windows 10"),
            0);
}

TEST(OwnManifest, InAWindows10Prefix) {
  if (!child_run::ChildFor("windows 10")) GTEST_SKIP() << "run by LetsWindows10NameItself";
  OSVERSIONINFOA version = {sizeof version};
  ASSERT_TRUE(GetVersionExA(&version));
  EXPECT_EQ(version.dwMajorVersion, 10u);
  EXPECT_EQ(version.dwMinorVersion, 0u);
}

}  // namespace

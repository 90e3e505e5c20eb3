// A setup runs from a downloads folder, where a library named like a system one may have been
// planted. Run by planted_library.sh beside a planted "secur32.dll" that Wine is told to prefer
// (QX_PLANTED_MODE=bare: loading by the bare name picks it up, so the plant works; =setup: the
// setup's own loads still take the system's library).
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "privileges/privileges.h"
#include "privileges/security_functions.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string DirectoryOf(HMODULE module) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(module, path, MAX_PATH);
  std::string text = Lower(path);
  return text.substr(0, text.find_last_of('\\'));
}

std::string SystemDirectory() {
  char path[MAX_PATH] = "";
  GetSystemDirectoryA(path, MAX_PATH);
  return Lower(path);
}

std::string Mode() {
  const char* mode = std::getenv("QX_PLANTED_MODE");
  return mode ? mode : "";
}

TEST(PlantedLibrary, LoadedByItsBareNameItIsThePlantedOne) {
  if (Mode() != "bare") GTEST_SKIP() << "QX_PLANTED_MODE=bare only";
  ASSERT_EQ(GetModuleHandleA("secur32.dll"), nullptr) << "secur32 was loaded before the test";
  HMODULE planted = LoadLibraryA("secur32.dll");
  ASSERT_NE(planted, nullptr);
  EXPECT_EQ(DirectoryOf(planted), DirectoryOf(nullptr));
  EXPECT_EQ(GetProcAddress(planted, "ImpersonateSecurityContext"), nullptr);  // the stub lacks it
}

TEST(PlantedLibrary, TheSetupLoadsTheSystemsLibraryInstead) {
  if (Mode() != "setup") GTEST_SKIP() << "QX_PLANTED_MODE=setup only";
  ASSERT_EQ(GetModuleHandleA("secur32.dll"), nullptr) << "secur32 was loaded before the test";
  InitPrivileges();
  EXPECT_TRUE(securityFunctionsAvailable);
  ASSERT_TRUE(SspiAvailable());
  HMODULE loaded = GetModuleHandleA("secur32.dll");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(DirectoryOf(loaded), SystemDirectory());
  EXPECT_NE(sspiFunctions.ImpersonateSecurityContext, nullptr);
}

}  // namespace

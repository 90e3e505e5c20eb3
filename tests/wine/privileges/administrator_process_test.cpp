// The install after an administrator's logon goes on in a second process: started through the
// security table's CreateProcessAsUserA with this run's command line and the marker, its
// process and thread closed to everyone but Administrators and SYSTEM; the first process only
// waits and ends with the second's exit code. Wine cannot start a process under another
// account, so the table's entry is a fake that records what it was given and really starts the
// process (this test program, to play the second process) under the user's own account.
#include <windows.h>

#include <sddl.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/exit_codes.h"
#include "core/product_descriptor.h"
#include "core/run_log.h"
#include "person.h"
#include "privileges/administrator_process.h"
#include "privileges/logon_ids.h"
#include "privileges_fixture.h"
#include "setup/install_sequence.h"
#include "support/text.h"
#include "support/windows_support.h"
#include "ui/control_ids.h"

namespace {

constexpr const char* kTitle = "Administrator Privileges Required";
constexpr const char* kCaption = "QX Test Setup";

// What the fake CreateProcessAsUserA was given.
struct Started {
  int calls = 0;
  bool token = false, tokenIsPrimary = false, sameAttributesForThread = false, inherits = true;
  std::string application, commandLine;
  std::vector<std::string> processEntries;  // "type:mask:SID" of each entry of the process's DACL
  bool daclPresent = false;
};
Started started;
std::string standIn;  // the command the fake really starts; empty: the one it was given

// The test that plays the second process, in this test program started again.
constexpr const char* kSecondProcessTest = "AdministratorProcessTest.TheSecondProcessDoesNotAskForALogonAgain";

std::vector<std::string> Entries(PSECURITY_DESCRIPTOR descriptor, bool& present) {
  std::vector<std::string> entries;
  BOOL hasDacl = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  present = GetSecurityDescriptorDacl(descriptor, &hasDacl, &dacl, &defaulted) && hasDacl && dacl;
  if (!present) return entries;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
    char* sid = nullptr;
    ConvertSidToStringSidA(&ace->SidStart, &sid);
    entries.push_back(std::to_string(ace->Header.AceType) + ":" + std::to_string(ace->Mask) + ":" + (sid ? sid : "?"));
    LocalFree(sid);
  }
  return entries;
}

BOOL WINAPI FakeCreateProcessAsUser(HANDLE token, LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES process,
                                    LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                    LPCSTR directory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION information) {
  ++started.calls;
  started.token = token != nullptr;
  TOKEN_TYPE type = TokenImpersonation;
  DWORD size = 0;
  started.tokenIsPrimary = GetTokenInformation(token, TokenType, &type, sizeof type, &size) && type == TokenPrimary;
  started.application = application ? application : "";
  started.commandLine = commandLine ? commandLine : "";
  started.inherits = inherit;
  started.sameAttributesForThread = thread && process && thread->lpSecurityDescriptor == process->lpSecurityDescriptor;
  if (process) started.processEntries = Entries(process->lpSecurityDescriptor, started.daclPresent);
  std::string command = standIn;
  if (command.empty()) command = started.commandLine + " --gtest_filter=" + kSecondProcessTest;
  return CreateProcessA(standIn.empty() ? application : nullptr, command.data(), process, thread, inherit, flags, environment, directory, startup,
                        information);
}

class AdministratorProcessTest : public PrivilegesTest {
 protected:
  void SetUp() override {
    PrivilegesTest::SetUp();
    InitCaseTable();  // for the options' names, as at start-up
    started = Started{};
    runMode = RunMode::Interactive;
    commandLineOptions = CommandLineOptions{};
    context = SetupContext{};
    context.descriptor = &CreateProductDescriptor();
  }
  void TearDown() override {
    commandLineOptions = CommandLineOptions{};
    PrivilegesTest::TearDown();
  }
  // The fakes of the accounts, and the fake process start in the same table.
  void FakeWithProcess(const std::string& command) {
    Fake();
    securityFunctions.CreateProcessAsUserA = FakeCreateProcessAsUser;
    standIn = command;
  }
  // The whole install sequence while the person acts.
  void RunSequence(std::function<void(Person&)> script) {
    Person person(std::move(script));
    RunInstallSequence(nullptr);
    person.Finish();
  }
};

BOOL CALLBACK FindVisible(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// A visible window of this process, or null.
HWND VisibleWindow() {
  HWND window = nullptr;
  EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&window));
  return window;
}

TEST_F(AdministratorProcessTest, AfterTheLogonASecondProcessClosedToTheUserDoesTheInstallAndGivesItsExitCode) {
  FakeWithProcess("");  // this test program again, as the second process
  bool otherWindow = false;
  RunSequence([&](Person& person) {
    HWND dialog = person.Await(kTitle);
    if (!dialog) return;
    Person::Type(dialog, BECOMEADM_USER_NAME, "Admin2");
    Person::Type(dialog, BECOMEADM_PASSWORD, "right");
    dialog_driver::Click(dialog, IDOK);
    person.AwaitGone(dialog);
    // Nothing more of this process: no licence, no directories, no message.
    for (int i = 0; i < 50 && !otherWindow; ++i, Sleep(20)) otherWindow = VisibleWindow() != nullptr;
  });
  EXPECT_FALSE(otherWindow) << "the first process showed another window";
  EXPECT_EQ(started.calls, 1);
  EXPECT_EQ(context.exitCode, kExitRestartNeeded) << "the second process's exit code (1603: it failed, 0: it did not run)";
  EXPECT_TRUE(started.token && started.tokenIsPrimary);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  EXPECT_EQ(started.application, self);
  EXPECT_EQ(started.commandLine, std::string(GetCommandLineA()) + " /asadmin");
  EXPECT_FALSE(started.inherits);
  EXPECT_TRUE(started.sameAttributesForThread);
  ASSERT_TRUE(started.daclPresent);
  constexpr DWORD kAll = STANDARD_RIGHTS_ALL | SPECIFIC_RIGHTS_ALL;
  std::vector<std::string> expected = {"0:" + std::to_string(kAll) + ":S-1-5-32-544",  // Administrators
                                       "0:" + std::to_string(kAll) + ":S-1-5-18"};     // SYSTEM
  EXPECT_EQ(started.processEntries, expected) << "only Administrators and SYSTEM may open the process";
  // The first process keeps nothing of the administrator's and wrote nothing.
  EXPECT_FALSE(impersonating);
  EXPECT_EQ(logonToken, nullptr);
  HANDLE threadToken = nullptr;
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &threadToken)) << "the thread still impersonates";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
  if (threadToken) CloseHandle(threadToken);
  EXPECT_FALSE(context.productKey);
  EXPECT_TRUE(PasswordWiped());
}

TEST_F(AdministratorProcessTest, ASecondProcessThatCannotStartIsToldAndTheRunFails) {
  FakeWithProcess("no-such-program-here.exe");
  std::string message;
  RunSequence([&](Person& person) {
    HWND dialog = person.Await(kTitle);
    if (!dialog) return;
    Person::Type(dialog, BECOMEADM_USER_NAME, "Admin2");
    Person::Type(dialog, BECOMEADM_PASSWORD, "right");
    dialog_driver::Click(dialog, IDOK);
    HWND box = person.Await(kCaption);
    if (!box) return;
    message = dialog_driver::ItemText(box, MSGBOX_TEXT);
    dialog_driver::Click(box, MSGBOX_BUTTON1);
    person.AwaitGone(box);
  });
  EXPECT_EQ(started.calls, 1);
  EXPECT_EQ(message, "Error occured while loggin on.\r\nYou will have to log off, and log on as an Administrator.");
  EXPECT_EQ(context.exitCode, kExitFailed);
  EXPECT_FALSE(impersonating);
  EXPECT_FALSE(context.productKey);
}

// Run as the second process of the first test, from the command line the first process gave
// it: with the marker it does not ask for a logon again, even should it be no administrator (it
// says so and ends). It ends with 3010 when all was as expected, for the first process to pass on.
TEST_F(AdministratorProcessTest, TheSecondProcessDoesNotAskForALogonAgain) {
  if (!std::strstr(GetCommandLineA(), kAsAdministratorOption)) GTEST_SKIP() << "runs as the second process only";
  ParseCommandLine(GetCommandLineA(), SetupOptionSet, commandLineOptions);  // gtest's own options are refused
  EXPECT_TRUE(commandLineOptions.asAdministrator);
  Fake();  // this process is no administrator
  std::string seen;
  bool dialog = false, result = true;
  {
    Person person([&](Person& p) {
      HWND box = p.Await(kCaption);
      if (!box) return;
      dialog = FindWindowA(nullptr, kTitle) != nullptr;
      seen = dialog_driver::ItemText(box, MSGBOX_TEXT);
      dialog_driver::Click(box, MSGBOX_BUTTON1);
      p.AwaitGone(box);
    });
    result = EnsureAdministrator(nullptr, "run Setup");
    person.Finish();
  }
  EXPECT_FALSE(result);
  EXPECT_FALSE(dialog) << "the logon dialog came again";
  EXPECT_EQ(seen, "You must have administrative privileges.");
  EXPECT_EQ(fake::Recorded().logons, 0);
  ExitProcess(HasFailure() ? kExitFailed : kExitRestartNeeded);
}

}  // namespace

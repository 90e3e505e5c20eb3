// An unattended install by a user who is not an administrator: no logon dialog and no box,
// the reason in the run's log, and the exit code for missing rights; nothing written.
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/exit_codes.h"
#include "core/product_descriptor.h"
#include "core/run_log.h"
#include "privileges_fixture.h"
#include "setup/install_sequence.h"

namespace {
BOOL CALLBACK FindVisible(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

class UnattendedLogonTest : public PrivilegesTest {};

TEST_F(UnattendedLogonTest, QuietRunWithoutRightsShowsNothingAndEndsWith740) {
  for (RunMode mode : {RunMode::Quiet, RunMode::Passive}) {
    Fake();  // the process is no administrator; a logon would succeed
    char log[MAX_PATH];
    GetTempPathA(MAX_PATH, log);
    strcat(log, mode == RunMode::Quiet ? "quiet_logon.log" : "passive_logon.log");  // the log stays open
    ASSERT_TRUE(OpenRunLog(log));
    runMode = mode;
    context = SetupContext{};
    context.descriptor = &CreateProductDescriptor();

    // A window that appears is recorded and closed, so that a dialog cannot hang the test.
    std::atomic<bool> done{false}, seen{false};
    std::thread watcher([&] {
      while (!done) {
        HWND window = nullptr;
        EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&window));
        if (window) {
          seen = true;
          PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        }
        Sleep(2);
      }
    });
    RunInstallSequence(nullptr);
    done = true;
    watcher.join();

    EXPECT_FALSE(seen) << "a window was shown";
    EXPECT_EQ(context.exitCode, kExitNeedsAdministrator);
    EXPECT_EQ(fake::Recorded().logons, 0) << "a logon was tried";
    EXPECT_FALSE(impersonating);
    EXPECT_FALSE(context.productKey) << "the product key was opened";
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Message: You must have administrative privileges."), std::string::npos) << text.str();
    runMode = RunMode::Interactive;
    fake::Restore();
  }
}
}  // namespace

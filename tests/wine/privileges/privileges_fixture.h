// What every privilege test starts from: the setup's own module for its dialogs, a caption for
// its message boxes, the security tables and logon state as start-up leaves them; and what it
// ends with: no logon, no impersonation, the real tables back.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "core/setup_context.h"
#include "fake_accounts.h"
#include "privileges/logon.h"
#include "privileges/privileges.h"
#include "ui/message_box.h"

class PrivilegesTest : public testing::Test {
 protected:
  void SetUp() override {
    moduleInstance = GetModuleHandleA(nullptr);
    std::strcpy(messageCaption, "QX Test Setup");
    InitPrivileges();
    ASSERT_TRUE(securityFunctionsAvailable);
  }
  void TearDown() override {
    EndAdministratorLogon();
    if (faked_) fake::Restore();
    RevertToSelf();
  }
  void Fake(const fake::Options& options = {}) {
    fake::Install(options);
    faked_ = true;
  }
  static bool PasswordWiped() {
    for (char c : adminPassword)
      if (c) return false;
    return true;
  }

 private:
  bool faked_ = false;
};

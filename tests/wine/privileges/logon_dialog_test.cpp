// EnsureAdministrator with users who are not administrators: the BECOMEADM dialog, its
// messages and the logon loop, driven as a person would.
#include <string>
#include <vector>

#include "person.h"
#include "privileges/logon_ids.h"
#include "privileges_fixture.h"
#include "tests/wine/child_run.h"
#include "tests/wine/dialog_layout.h"
#include "ui/control_ids.h"

namespace {

// Runs EnsureAdministrator on the test's own thread, where it blocks in the dialog's modal loop,
// while a script on a second thread finds the windows by title, fills them in and notes what it
// sees. A test installs the fake accounts with Fake, sets the globals that choose the road, and
// then calls Ensure, which joins the second thread before it returns. What the script wrote into
// the test's locals can therefore be read afterwards without a lock. Loops over several cases undo
// their own fakes, because TearDown runs once per test and not once per case.
constexpr const char* kTitle = "Administrator Privileges Required";
// Has to equal the messageCaption that the fixture's SetUp copies in, since Acknowledge finds a
// message box by this title.
constexpr const char* kCaption = "QX Test Setup";
// The words "run Setup" come from the action that Ensure passes to EnsureAdministrator, so the two
// change together.
constexpr const char* kPrompt =
    "You must have administrative privileges to run Setup.\r\n"
    "Please enter user name and password for an administrative account.";
constexpr const char* kLogonError =
    "Error occured while loggin on.\r\nYou will have to log off, and log on as an Administrator.";

// Fills the dialog's fields and presses OK.
void LogOn(HWND dialog, const char* user, const char* password) {
  // Typing replaces the field's whole text, so neither the preset name nor an earlier try has to
  // be cleared. Nothing here waits for the outcome: the caller follows with AwaitGone or
  // Acknowledge.
  Person::Type(dialog, BECOMEADM_USER_NAME, user);
  Person::Type(dialog, BECOMEADM_PASSWORD, password);
  dialog_driver::Click(dialog, IDOK);
}

// The message box's text, and its OK pressed.
std::string Acknowledge(Person& person, HWND* owner = nullptr) {
  HWND box = person.Await(kCaption);
  if (!box) return "";
  // Text and owner are read before the click, because the window handle is worthless once the box
  // has closed. Waiting for it to go keeps a later Await from finding the same box again. When no
  // box comes the result is empty and Await has already set person.lost.
  std::string text = dialog_driver::ItemText(box, MSGBOX_TEXT);
  if (owner) *owner = GetWindow(box, GW_OWNER);
  dialog_driver::Click(box, MSGBOX_BUTTON1);
  person.AwaitGone(box);
  return text;
}

class LogonDialogTest : public PrivilegesTest {
 protected:
  void SetUp() override {
    PrivilegesTest::SetUp();
    // Created without WS_VISIBLE, so it stays off the screen. It serves as a known owner, which
    // lets a test tell a box that belongs to the caller's window from one that belongs to the
    // dialog.
    owner_ = CreateWindowExA(0, "STATIC", "QX Test Owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(owner_);
    PrivilegesTest::TearDown();
  }
  // Runs EnsureAdministrator for "run Setup" while the person acts.
  bool Ensure(std::function<void(Person&)> script, bool* lost = nullptr) {
    // The person's thread starts here, before the next call blocks; started afterwards, it would
    // find nobody to answer the dialog. Finish joins it, and so the plain bool lost is read only
    // after that. If the script gives up early, the person cancels open dialogs until Finish,
    // which lets EnsureAdministrator return.
    Person person(std::move(script));
    bool result = EnsureAdministrator(owner_, "run Setup");
    person.Finish();
    EXPECT_FALSE(person.lost) << "a window did not come or go as expected";
    if (lost) *lost = person.lost;
    return result;
  }
  // Compares token identities instead of relying on the impersonating flag, which is a separate
  // variable.
  bool ImpersonatesTheAdministrator() { return fake::SameId(fake::ThreadTokenId(), fake::LastTokenId(true)); }

  HWND owner_ = nullptr;
};

TEST_F(LogonDialogTest, AsksForAnAdministratorWithTheTwoLinePromptAndEscapeCancels) {
  Fake();
  struct Seen {
    std::string prompt, user, password;
    bool focusOnPassword = false, ownedByOwner = false, centred = false;
  } seen;
  bool result = Ensure([&](Person& person) {
    HWND dialog = person.Await(kTitle);
    if (!dialog) return;
    seen.prompt = dialog_driver::ItemText(dialog, BECOMEADM_PROMPT);
    seen.user = dialog_driver::ItemText(dialog, BECOMEADM_USER_NAME);
    seen.password = dialog_driver::ItemText(dialog, BECOMEADM_PASSWORD);
    // Focus asks for the focus of the dialog's thread, because GetFocus would answer for the
    // script's own thread.
    seen.focusOnPassword = Person::Focus(dialog) == GetDlgItem(dialog, BECOMEADM_PASSWORD);
    seen.ownedByOwner = GetWindow(dialog, GW_OWNER) == owner_;
    RECT r;
    GetWindowRect(dialog, &r);
    // Reckons with a screen of 1024 by 768, so the test needs a desktop of that size. A dialog 400
    // wide and 200 high would have to stand at left (1024 - 400) / 2 = 312 and top (768 - 200) / 2
    // = 284.
    seen.centred = r.left == (1024 - (r.right - r.left)) / 2 && r.top == (768 - (r.bottom - r.top)) / 2;
    // Something is entered before the cancel, so that the wipe is checked after a password was
    // typed and not just after an untouched dialog.
    Person::Type(dialog, BECOMEADM_PASSWORD, "typed");
    Person::Press(dialog, VK_ESCAPE);
    person.AwaitGone(dialog);
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(seen.prompt, kPrompt);
  EXPECT_EQ(seen.user, "Administrator");
  EXPECT_EQ(seen.password, "");
  EXPECT_TRUE(seen.focusOnPassword);
  EXPECT_TRUE(seen.ownedByOwner);
  EXPECT_TRUE(seen.centred);
  EXPECT_EQ(fake::Recorded().logons, 0);
  EXPECT_FALSE(impersonating);
  EXPECT_TRUE(PasswordWiped());
}

TEST_F(LogonDialogTest, TheCloseBoxDoesNothing) {
  Fake();
  bool stayed = false;
  bool result = Ensure([&](Person& person) {
    HWND dialog = person.Await(kTitle);
    if (!dialog) return;
    // SendMessageA returns once the dialog's thread has handled the message, so the next line
    // looks at the dialog after the attempt. The dialog is then still open and needs the Cancel
    // below, or Ensure would not return.
    SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);  // what a click on the close box sends
    stayed = IsWindow(dialog) && IsWindowVisible(dialog);
    dialog_driver::Click(dialog, IDCANCEL);
    person.AwaitGone(dialog);
  });
  EXPECT_FALSE(result);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(PasswordWiped());
}

TEST_F(LogonDialogTest, BlanksAndTabsAroundNameAndPasswordAreTrimmed) {
  Fake();
  bool result = Ensure([&](Person& person) {
    HWND dialog = person.Await(kTitle);
    if (!dialog) return;
    Person::Type(dialog, BECOMEADM_USER_NAME, " \tAdmin2\t ");
    // Blanks and tabs are mixed on both sides and differ in number: "\t right  " has to arrive as
    // "right", and the name above as "Admin2".
    Person::Type(dialog, BECOMEADM_PASSWORD, "\t right  ");
    Person::Press(dialog, VK_RETURN);
    person.AwaitGone(dialog);
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(fake::Recorded().logons, 1);
  EXPECT_EQ(fake::Recorded().user, "Admin2");
  EXPECT_EQ(fake::Recorded().domain, ".");
  EXPECT_EQ(fake::Recorded().password, "right");
  EXPECT_STREQ(adminUserName, "Admin2");
  EXPECT_TRUE(impersonating);
  EXPECT_TRUE(ImpersonatesTheAdministrator());
  EXPECT_TRUE(PasswordWiped());
}

TEST_F(LogonDialogTest, AnAllBlankNameAsksForANameAndTheDialogStays) {
  Fake();
  std::string message;
  bool ownedByDialog = false, stayed = false;
  bool result = Ensure([&](Person& person) {
    HWND dialog = person.Await(kTitle);
    if (!dialog) return;
    // Trimmed, this name is empty. The password is a good one, so the name alone can be the cause
    // of the message.
    LogOn(dialog, " \t  ", "right");
    HWND boxOwner = nullptr;
    message = Acknowledge(person, &boxOwner);
    ownedByDialog = boxOwner == dialog;
    stayed = IsWindow(dialog) && IsWindowVisible(dialog);
    LogOn(dialog, "Admin2", "right");
    person.AwaitGone(dialog);
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(message, "You must specify a user name.");
  EXPECT_TRUE(ownedByDialog);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(fake::Recorded().logons, 1);  // the blank name was never tried
  EXPECT_TRUE(ImpersonatesTheAdministrator());
  EXPECT_TRUE(PasswordWiped());
}

// After a refused password, and after an account that is no administrator, the same dialog
// with the same prompt comes back; the password is gone by then.
TEST_F(LogonDialogTest, ARefusedPasswordOrAPlainAccountBringsTheDialogBack) {
  struct Case {
    const char* name;
    bool sspi;
    const char* user;
    const char* password;
  } cases[] = {{"refused", false, "Admin2", "wrong"},
               {"plain account", false, "Plain", "pass"},
               {"refused, exchange", true, "Admin2", "wrong"},
               {"plain account, exchange", true, "Plain", "pass"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake();
    // Overrides the choice made at start-up, which depends on the Windows version, so both roads
    // are tested on whatever version runs.
    useSspiLogon = c.sspi;
    struct Seen {
      std::string prompt;
      bool wipedBetween = false, loggedOffBetween = false;
    } seen;
    bool result = Ensure([&](Person& person) {
      HWND dialog = person.Await(kTitle);
      if (!dialog) return;
      LogOn(dialog, c.user, c.password);
      // Both dialogs have the same title, so the first must be gone before the second is awaited;
      // otherwise Await could return the old window.
      if (!person.AwaitGone(dialog) || !(dialog = person.Await(kTitle))) return;
      seen.prompt = dialog_driver::ItemText(dialog, BECOMEADM_PROMPT);
      seen.wipedBetween = PasswordWiped();
      // Looked at while the second dialog waits for input, between the two tries. Neither
      // impersonation, token nor security context of the first account may remain when the next
      // name is entered.
      seen.loggedOffBetween = !impersonating && !logonToken && !serverEndpoint.hasContext;
      LogOn(dialog, "Admin2", "right");
      person.AwaitGone(dialog);
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(seen.prompt, kPrompt);
    EXPECT_TRUE(seen.wipedBetween);
    EXPECT_TRUE(seen.loggedOffBetween);
    EXPECT_EQ(fake::Recorded().logons, 2);
    EXPECT_TRUE(impersonating);
    EXPECT_TRUE(ImpersonatesTheAdministrator());
    EXPECT_TRUE(PasswordWiped());
    // Done per case and in TearDown's order: the logon ends while the fakes are still installed,
    // and then the real tables return.
    EndAdministratorLogon();
    fake::Restore();
  }
}

TEST_F(LogonDialogTest, AFailedLogonShowsTheLogonErrorAndEndsTheSetup) {
  struct Case {
    const char* name;
    bool sspi;
    fake::Options options;
  } cases[] = {{"impersonation refused", false, {.impersonationFails = true}},
               {"exchange fails", true, {.exchangeFails = true}},
               {"no ImpersonateSecurityContext", true, {.withImpersonateSecurityContext = false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake(c.options);
    useSspiLogon = c.sspi;
    std::string message;
    HWND messageOwner = nullptr;
    bool result = Ensure([&](Person& person) {
      HWND dialog = person.Await(kTitle);
      if (!dialog) return;
      LogOn(dialog, "Admin2", "right");
      // Unlike a refused password, these failures bring no second dialog: the dialog closes first
      // and the box follows. That is why the box is expected to belong to owner_, whereas the box
      // for a blank name belongs to the dialog.
      person.AwaitGone(dialog);
      message = Acknowledge(person, &messageOwner);
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(message, kLogonError);
    EXPECT_EQ(messageOwner, owner_);
    EXPECT_FALSE(impersonating);
    EXPECT_TRUE(PasswordWiped());
    fake::Restore();
  }
}

// The exchange splits user@domain; LogonUserA gets the whole name in the local domain ".".
TEST_F(LogonDialogTest, ANameWithAnAtSignIsSplitOnlyOnTheExchangeRoad) {
  struct Case {
    bool sspi;
    const char* user;
    const char* domain;
  } cases[] = {{true, "Admin2", "CORP"}, {false, "Admin2@CORP", "."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sspi ? "exchange" : "LogonUserA");
    Fake();
    useSspiLogon = c.sspi;
    // The result is left unchecked because it differs by road: the exchange logs on, while the
    // other road ends in a cancel.
    Ensure([&](Person& person) {
      HWND dialog = person.Await(kTitle);
      if (!dialog) return;
      LogOn(dialog, "Admin2@CORP", "right");
      person.AwaitGone(dialog);
      // LogonUserA knows no Admin2@CORP: the dialog comes back and is cancelled.
      if (!c.sspi && (dialog = person.Await(kTitle))) {
        dialog_driver::Click(dialog, IDCANCEL);
        person.AwaitGone(dialog);
      }
    });
    const fake::Record& r = fake::Recorded();
    EXPECT_EQ(r.user, c.user);
    EXPECT_EQ(r.domain, c.domain);
    EXPECT_EQ(r.password, "right");
    if (c.sspi) {
      // Lengths count characters without the closing zero: "Admin2" is 6, "CORP" 4 and "right" 5.
      // The at sign belongs to neither part.
      EXPECT_EQ(r.userLength, 6u);
      EXPECT_EQ(r.domainLength, 4u);
      EXPECT_EQ(r.passwordLength, 5u);
      EXPECT_TRUE(ImpersonatesTheAdministrator());
    }
    EXPECT_TRUE(PasswordWiped());
    EndAdministratorLogon();
    fake::Restore();
  }
}

// What the password field holds as it is destroyed, seen on the dialog's own thread.
class PasswordFieldWatch {
 public:
  PasswordFieldWatch() {
    seen.clear();
    // The hook covers the thread that creates it, so the watch must be made on the test's thread,
    // where the dialogs run, and not inside a script. This kind of hook is called before the
    // window procedure, when the field can still be asked for its text.
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, Watch, nullptr, GetCurrentThreadId());
  }
  ~PasswordFieldWatch() { UnhookWindowsHookEx(hook_); }
  // Static because the hook procedure has no object to reach. Two watches at once would share it,
  // and a new one empties it.
  static inline std::vector<std::string> seen;  // one text per dialog destroyed

 private:
  static LRESULT CALLBACK Watch(int code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_DESTROY && GetDlgCtrlID(message->hwnd) == BECOMEADM_PASSWORD) {
      char text[256] = "";
      GetWindowTextA(message->hwnd, text, sizeof text);
      seen.push_back(text);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  HHOOK hook_;
};

TEST_F(LogonDialogTest, ThePasswordDoesNotStayInItsField) {
  for (bool sspi : {true, false}) {
    SCOPED_TRACE(sspi ? "exchange" : "LogonUserA");
    Fake();
    useSspiLogon = sspi;
    PasswordFieldWatch watch;
    bool result = Ensure([&](Person& person) {
      HWND dialog = person.Await(kTitle);
      if (!dialog) return;
      LogOn(dialog, "Admin2", "wrong");  // refused: the dialog comes back
      if (!person.AwaitGone(dialog) || !(dialog = person.Await(kTitle))) return;
      LogOn(dialog, "Admin2", "right");
      person.AwaitGone(dialog);
    });
    EXPECT_TRUE(result);
    // Two entries, for the refused and the accepted dialog. Their number matters too: an empty
    // list would mean that the hook saw nothing, and fails.
    EXPECT_EQ(PasswordFieldWatch::seen, (std::vector<std::string>{"", ""})) << "the field as each dialog closed";
    EndAdministratorLogon();
    fake::Restore();
  }
  Fake();
  PasswordFieldWatch watch;
  Ensure([&](Person& person) {
    HWND dialog = person.Await(kTitle);
    if (!dialog) return;
    Person::Type(dialog, BECOMEADM_PASSWORD, "typed");
    dialog_driver::Click(dialog, IDCANCEL);
    person.AwaitGone(dialog);
  });
  EXPECT_EQ(PasswordFieldWatch::seen, std::vector<std::string>{""}) << "cancelled";
  fake::Restore();
}

TEST_F(LogonDialogTest, WithoutSspiTheLogOffAdviceIsShown) {
  for (bool sspiRoad : {false, true}) {
    SCOPED_TRACE(sspiRoad ? "exchange road" : "LogonUserA road");
    Fake();
    useSspiLogon = sspiRoad;
    // Set on both roads, since the advice is expected even where LogonUserA would do the logon.
    // Should the logon dialog appear instead, Acknowledge finds no box and Ensure reports the
    // person as lost.
    sspiAvailable = false;
    std::string message;
    bool result = Ensure([&](Person& person) { message = Acknowledge(person); });
    EXPECT_FALSE(result);
    EXPECT_EQ(message,
              "You must have administrative privileges to run Setup.\r\n"
              "You need to log off your computer, log on as an Administrator,\r\n"
              "and then run Setup again.");
    EXPECT_EQ(dialog_driver::WaitForWindow(kTitle, "", 0), nullptr);
    EXPECT_TRUE(PasswordWiped());
    fake::Restore();
  }
}

TEST_F(LogonDialogTest, AnActionThatWouldOverrunThePromptIsRefused) {
  Fake();
  std::string action(1000, 'x');
  std::string message;
  // Ensure has a fixed action, so the person is set up by hand here. With 1000 characters to
  // insert, the message falls back to the sentence that names no action.
  Person person([&](Person& p) { message = Acknowledge(p); });
  bool result = EnsureAdministrator(owner_, action.c_str());
  person.Finish();
  EXPECT_FALSE(result);
  EXPECT_EQ(message, "You must have administrative privileges.");
}

// Counts the windows a call tries to create, and refuses them, so that a dialog that should
// not appear makes the call fail instead of waiting for a person.
class NoWindows {
 public:
  NoWindows() { hook_ = SetWindowsHookExA(WH_CBT, Refuse, nullptr, GetCurrentThreadId()); }
  ~NoWindows() { UnhookWindowsHookEx(hook_); }
  static int attempts;

 private:
  static LRESULT CALLBACK Refuse(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
      ++attempts;
      // A nonzero answer makes the window creation fail, and the caller gets a null handle.
      return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  HHOOK hook_;
};
int NoWindows::attempts;

// A check that fails on the way, or has no security functions to use, counts as passed: the user
// goes on without a logon, just as an administrator does.
TEST_F(LogonDialogTest, WhoNeedsNoLogonSeesNothing) {
  struct Case {
    const char* name;
    fake::Options options;
    bool securityMissing;
  } cases[] = {{"an administrator", {.processIsAdministrator = true}, false},
               {"the test fails on the way", {.threadTokenFails = true}, false},
               {"no security functions", {}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake(c.options);
    securityFunctionsAvailable = !c.securityMissing;
    NoWindows::attempts = 0;
    bool result;
    {
      // The inner block removes the hook before the results are checked.
      NoWindows refused;
      result = EnsureAdministrator(owner_, "run Setup");
    }
    EXPECT_TRUE(result);
    EXPECT_EQ(NoWindows::attempts, 0);
    EXPECT_EQ(fake::Recorded().logons, 0);
    // A global that outlives the case, and the fixture's SetUp asserts that it is true.
    securityFunctionsAvailable = true;
    fake::Restore();
  }
}

// At 96, 144 and 192 DPI, each in a run of its own (Wine reads the DPI when a program starts):
// no text of the dialog overlaps another control, runs out of its own or leaves the dialog.
TEST(LogonDialogAtEveryDpi, IsLaidOutForIt) {
  for (DWORD dpi : {96, 144, 192}) {
    SCOPED_TRACE(dpi);
    // The child run executes the single test below, which takes the expected DPI from QX_CHILD; 0
    // means that it passed.
    EXPECT_EQ(child_run::RunWith("Control Panel\\Desktop", "LogPixels", REG_DWORD, &dpi, sizeof dpi,
                                 "LogonDialogTest.IsLaidOutAtThisDpi", std::to_string(dpi)),
              0);
  }
}

TEST_F(LogonDialogTest, IsLaidOutAtThisDpi) {
  const char* dpi = std::getenv("QX_CHILD");
  if (!dpi) GTEST_SKIP() << "run by LogonDialogAtEveryDpi for each DPI";
  Fake();
  std::vector<std::string> problems;
  int shownAt = 0;
  Ensure([&](Person& person) {
    HWND dialog = person.Await(kTitle);
    if (!dialog) return;
    HDC screen = GetDC(nullptr);
    shownAt = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    problems = dialog_layout::Problems(dialog);
    Person::Press(dialog, VK_ESCAPE);
    person.AwaitGone(dialog);
  });
  // Shows that the setting took effect. Without this check, three runs at 96 DPI would pass for
  // three different ones.
  EXPECT_EQ(shownAt, std::atoi(dpi));
  EXPECT_TRUE(problems.empty()) << dialog_layout::Joined(problems);
}

}  // namespace

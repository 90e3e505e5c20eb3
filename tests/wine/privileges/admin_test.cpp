// The administrator test, the SSPI endpoint and the two logon roads, below the dialog.
#include <string>
#include <vector>

#include "privileges/admin_check.h"
#include "privileges_fixture.h"

namespace {

// A thread token id that is zero in both halves is taken to mean that the thread has no token of
// its own.
bool ThreadImpersonates() { return fake::ThreadTokenId().LowPart || fake::ThreadTokenId().HighPart; }

using AdministratorTest = PrivilegesTest;

// TestAdministrator answers 1 for an administrator, 0 for anyone else and -1 when it cannot tell.
// Whatever the answer, the thread must not be impersonating afterwards, and so each test here
// checks both.
TEST_F(AdministratorTest, WinesUserIsAnAdministratorAndTheThreadEndsReverted) {
  EXPECT_EQ(TestAdministrator(), 1);
  EXPECT_FALSE(ThreadImpersonates());
}

TEST_F(AdministratorTest, AUserOutsideTheGroupGetsZero) {
  Fake({.processIsAdministrator = false});
  EXPECT_EQ(TestAdministrator(), 0);
  EXPECT_FALSE(ThreadImpersonates());
}

TEST_F(AdministratorTest, AThreadTokenThatCannotBeOpenedIsUndeterminedAndStillReverts) {
  Fake({.processIsAdministrator = true, .threadTokenFails = true});
  // The thread is made to impersonate beforehand, so there is something to revert. Without this
  // the check at the end could pass though the failing path had left the thread as it was.
  ImpersonateSelf(SecurityImpersonation);
  EXPECT_EQ(TestAdministrator(), -1);
  EXPECT_FALSE(ThreadImpersonates());
}

// The account the thread impersonates is judged, not the process's own.
TEST_F(AdministratorTest, JudgesTheLogonTheThreadImpersonates) {
  struct Case {
    bool processIsAdministrator;
    const char* user;
    const char* password;
    int expected;
  } cases[] = {{false, "Admin2", "right", 1}, {true, "Plain", "pass", 0}};
  // In both cases the process and the thread's user give opposite answers: the process is no
  // administrator but Admin2 is, then the other way round. Judging by the process token would get
  // both wrong.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    Fake({.processIsAdministrator = c.processIsAdministrator});
    HANDLE token = nullptr;
    // The logon goes through the function table, where the fake accounts answer. 2 is the
    // interactive logon type and 0 the default provider.
    ASSERT_TRUE(securityFunctions.LogonUserA(c.user, ".", c.password, 2, 0, &token));
    ASSERT_TRUE(ImpersonateLoggedOnUser(token));
    EXPECT_EQ(TestAdministrator(), c.expected);
    EXPECT_FALSE(ThreadImpersonates());
    // TestAdministrator has ended the impersonation but does not own this handle, so the test
    // closes it. The fakes are restored on each pass because the next case installs its own.
    CloseHandle(token);
    fake::Restore();
  }
}

TEST(SspiEndpoint, SplitsTheUserAtItsFirstAtSign) {
  struct Case {
    const char* user;
    const char* expectedUser;
    const char* expectedDomain;  // null: no domain
  } cases[] = {{"Admin2@CORP", "Admin2", "CORP"}, {"Admin2", "Admin2", nullptr}, {"a@b@c", "a", "b@c"},
               {"@CORP", "", "CORP"}};
  // Only the first at sign separates: "a@b@c" gives user "a" with length 1 and domain "b@c" with
  // length 3. A leading one, as in "@CORP", gives an empty user of length 0, not a missing one,
  // while a name without any leaves the domain null.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    SspiEndpoint endpoint;
    ASSERT_TRUE(InitSspiEndpoint(endpoint, "NTLM", c.user, "secret", false));
    const SEC_WINNT_AUTH_IDENTITY_A& id = endpoint.identity;
    // The user is read by its length, not up to a terminator, since in "Admin2@CORP" the name ends
    // in the middle of the text. There the password starts at offset 12, after 11 characters and
    // the terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id.User), id.UserLength), c.expectedUser);
    EXPECT_EQ(id.UserLength, std::strlen(c.expectedUser));
    if (c.expectedDomain) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(id.Domain)), c.expectedDomain);
      EXPECT_EQ(id.DomainLength, std::strlen(c.expectedDomain));
    } else {
      EXPECT_EQ(id.Domain, nullptr);
      EXPECT_EQ(id.DomainLength, 0u);
    }
    // The password follows the whole user text, behind its terminator.
    EXPECT_EQ(reinterpret_cast<char*>(id.Password), endpoint.text + std::strlen(c.user) + 1);
    EXPECT_STREQ(reinterpret_cast<char*>(id.Password), "secret");
    EXPECT_EQ(id.PasswordLength, 6u);
    EXPECT_EQ(id.Flags, static_cast<ULONG>(SEC_WINNT_AUTH_IDENTITY_ANSI));
    EXPECT_FALSE(endpoint.isServer);
    EXPECT_FALSE(endpoint.hasCredentials || endpoint.hasContext);
  }
}

// With a null user nothing is stored ahead of the password, so it sits at offset 0 and both user
// and domain stay null.
TEST(SspiEndpoint, WithoutIdentityThePasswordStartsTheText) {
  SspiEndpoint endpoint;
  ASSERT_TRUE(InitSspiEndpoint(endpoint, "NTLM", nullptr, "secret", true));
  EXPECT_EQ(endpoint.identity.User, nullptr);
  EXPECT_EQ(endpoint.identity.Domain, nullptr);
  EXPECT_EQ(reinterpret_cast<char*>(endpoint.identity.Password), endpoint.text);
  EXPECT_TRUE(endpoint.isServer);
  EXPECT_STREQ(endpoint.package, "NTLM");
}

TEST(SspiEndpoint, ResetWipesTheTextAndTheIdentity) {
  SspiEndpoint endpoint;
  ASSERT_TRUE(InitSspiEndpoint(endpoint, "NTLM", "Admin2@CORP", "right", false));
  ResetSspiEndpoint(endpoint);
  // Every byte of the buffer is checked, not just the first, because the password lies behind the
  // user name. ASSERT stops at the first byte left over instead of reporting each one.
  for (char c : endpoint.text) ASSERT_EQ(c, 0);
  EXPECT_EQ(endpoint.identity.User, nullptr);
  EXPECT_EQ(endpoint.identity.Password, nullptr);
  EXPECT_EQ(endpoint.identity.PasswordLength, 0u);
  // The endpoint was set up as a client, yet after the reset it counts as a server; that is the
  // state a reset leaves, whatever the endpoint was before.
  EXPECT_TRUE(endpoint.isServer);
}

// 600 + 1 + 600 + 1 = 1202 bytes exceed the buffer, and the refusal must leave no pointers in the
// identity. At the limit 511 + 1 + 511 + 1 = 1024 still fits, and the same endpoint can be used
// again after the refusal.
TEST(SspiEndpoint, TextsThatDoNotFitAreRefusedWithoutIdentity) {
  std::string user(600, 'u'), password(600, 'p');
  SspiEndpoint endpoint;
  EXPECT_FALSE(InitSspiEndpoint(endpoint, "NTLM", user.c_str(), password.c_str(), false));
  EXPECT_EQ(endpoint.identity.User, nullptr);
  EXPECT_EQ(endpoint.identity.Password, nullptr);
  // The largest that fits: both texts and their terminators fill the 1024 bytes exactly.
  std::string fits(511, 'u');
  EXPECT_TRUE(InitSspiEndpoint(endpoint, "NTLM", fits.c_str(), fits.c_str(), false));
}

// SspiStep's answer for each status the package can give, with a package that gives it.
SECURITY_STATUS stepStatus;
int completions;
// Reports 7 bytes of output whatever the status, so a step that fails must be seen to ignore them.
SECURITY_STATUS SEC_ENTRY StatusAccept(PCredHandle, PCtxtHandle, PSecBufferDesc, ULONG, ULONG, PCtxtHandle,
                                       PSecBufferDesc output, PULONG, PTimeStamp) {
  output->pBuffers[0].cbBuffer = 7;
  return stepStatus;
}
SECURITY_STATUS SEC_ENTRY StatusInitialize(PCredHandle, PCtxtHandle, SEC_CHAR*, ULONG, ULONG, ULONG, PSecBufferDesc,
                                           ULONG, PCtxtHandle, PSecBufferDesc output, PULONG, PTimeStamp) {
  output->pBuffers[0].cbBuffer = 7;
  return stepStatus;
}
// Counts its calls and changes the length from 7 to 9, which shows whether SspiStep reads the
// output length after the completion or before it.
SECURITY_STATUS SEC_ENTRY CountCompletion(PCtxtHandle, PSecBufferDesc output) {
  ++completions;
  output->pBuffers[0].cbBuffer = 9;
  return SEC_E_OK;
}

TEST_F(AdministratorTest, SspiStepAnswersByTheStatus) {
  Fake();
  sspiFunctions.AcceptSecurityContext = StatusAccept;
  sspiFunctions.InitializeSecurityContextA = StatusInitialize;
  sspiFunctions.CompleteAuthToken = CountCompletion;
  // A server whose exchange is complete answers 3; a client that is done, and either side that has
  // to go on, answers 0. A denied logon gives 2, any other error here 1. The two COMPLETE statuses
  // call CompleteAuthToken exactly once, and its length of 9 is the one handed back.
  struct Case {
    SECURITY_STATUS status;
    bool server;
    int expected;
    uint32_t outputLength;  // 100 when the status leaves it alone
    int completions;
  } cases[] = {
      {SEC_E_OK, true, 3, 7, 0},
      {SEC_E_OK, false, 0, 7, 0},
      {SEC_I_CONTINUE_NEEDED, true, 0, 7, 0},
      {SEC_I_COMPLETE_NEEDED, true, 3, 9, 1},
      {SEC_I_COMPLETE_NEEDED, false, 0, 9, 1},
      {SEC_I_COMPLETE_AND_CONTINUE, true, 0, 9, 1},
      {SEC_E_LOGON_DENIED, true, 2, 100, 0},
      {SEC_E_INTERNAL_ERROR, false, 1, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.status << (c.server ? " server" : " client"));
    stepStatus = c.status;
    completions = 0;
    SspiEndpoint endpoint;
    InitSspiEndpoint(endpoint, "NTLM", c.server ? nullptr : "Admin2", c.server ? nullptr : "right", c.server);
    uint8_t output[100];
    // The length goes in as the room in output and comes back as the bytes produced. A failing
    // status leaves it at 100.
    uint32_t length = sizeof output;
    EXPECT_EQ(SspiStep(endpoint, "token", 5, output, length), c.expected);
    EXPECT_EQ(length, c.outputLength);
    EXPECT_EQ(completions, c.completions);
    EXPECT_TRUE(endpoint.hasCredentials);
    // Success and informational statuses are zero or positive and errors are negative, so the sign
    // tells whether the step has given the endpoint a context. The credentials are acquired before
    // the step and remain even when it fails.
    EXPECT_EQ(endpoint.hasContext, c.status >= 0);
    ResetSspiEndpoint(endpoint);
  }
}

// A client whose package wants to ask for credentials is given that chance on its first step,
// once: the answer of the second call stands, whatever it is.
ULONG requirements[3];
int initializeCalls;
SECURITY_STATUS firstAnswer, laterAnswer;
// Records the requirement flags of each call and answers the first call differently from those
// after it. The bound on the index keeps an unexpected further call from writing past the array,
// while the counter still counts it.
SECURITY_STATUS SEC_ENTRY AskForCredentials(PCredHandle, PCtxtHandle, SEC_CHAR*, ULONG wanted, ULONG, ULONG,
                                            PSecBufferDesc, ULONG, PCtxtHandle, PSecBufferDesc, PULONG,
                                            PTimeStamp) {
  if (initializeCalls < 3) requirements[initializeCalls] = wanted;
  return ++initializeCalls == 1 ? firstAnswer : laterAnswer;
}

TEST_F(AdministratorTest, AClientWithoutCredentialsIsAskedOnceMoreWithPromptForCredentials) {
  Fake();
  sspiFunctions.InitializeSecurityContextA = AskForCredentials;
  // Only the two statuses that ask for credentials lead to a second call, and only while the
  // endpoint has no context. If the second call fails as well, there is no third: the answer is 1
  // after two calls.
  struct Case {
    SECURITY_STATUS first, later;
    bool laterStep;  // the endpoint already has its context
    int calls;
    int expected;
  } cases[] = {
      {SEC_E_NO_CREDENTIALS, SEC_I_CONTINUE_NEEDED, false, 2, 0},
      {SEC_E_INCOMPLETE_MESSAGE, SEC_I_CONTINUE_NEEDED, false, 2, 0},
      {SEC_E_NO_CREDENTIALS, SEC_E_NO_CREDENTIALS, false, 2, 1},
      {SEC_E_NO_CREDENTIALS, SEC_I_CONTINUE_NEEDED, true, 1, 1},
      {SEC_E_INTERNAL_ERROR, SEC_I_CONTINUE_NEEDED, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.later << (c.laterStep ? " later" : ""));
    firstAnswer = c.first;
    laterAnswer = c.later;
    initializeCalls = 0;
    // 77 is a value no call passes, so a requirement of 0 proves that the first call was made
    // without the prompt flag and is not just a slot left from before.
    requirements[0] = requirements[1] = 77;
    SspiEndpoint client;
    InitSspiEndpoint(client, "NTLM", "Admin2", "right", false);
    // Setting the flag by hand stands for an exchange already under way; no context is behind it.
    client.hasContext = c.laterStep;
    uint8_t output[64];
    uint32_t length = sizeof output;
    EXPECT_EQ(SspiStep(client, nullptr, 0, output, length), c.expected);
    EXPECT_EQ(initializeCalls, c.calls);
    EXPECT_EQ(requirements[0], 0u);
    if (c.calls == 2) {
      EXPECT_EQ(requirements[1], static_cast<ULONG>(ISC_REQ_PROMPT_FOR_CREDS));
    }
    client.hasContext = false;
    ResetSspiEndpoint(client);
  }
}

// The credentials of a client's identity that the package refuses are asked for once more as
// the current user's own; a server's are asked for once, without identity.
int acquireCalls;
bool identities[3];  // whether each call was given an identity
bool refuseWithoutIdentity;
// Refuses any call that brings an identity, and refuses calls without one only when the flag is
// set. It notes for the first calls whether an identity was given.
SECURITY_STATUS SEC_ENTRY RefuseIdentities(SEC_CHAR*, SEC_CHAR*, ULONG, void*, void* identity, SEC_GET_KEY_FN, void*,
                                           PCredHandle, PTimeStamp) {
  if (acquireCalls < 3) identities[acquireCalls] = identity != nullptr;
  ++acquireCalls;
  return identity || refuseWithoutIdentity ? SEC_E_UNKNOWN_CREDENTIALS : SEC_E_OK;
}

TEST_F(AdministratorTest, RefusedCredentialsAreAskedForOnceMoreWithoutIdentity) {
  Fake();
  sspiFunctions.AcquireCredentialsHandleA = RefuseIdentities;
  // A client is refused with its identity, then asked for again without: two calls, and the second
  // decides. A server has no identity to drop, so its first refusal is final.
  struct Case {
    const char* name;
    bool server;
    bool refusedWithoutIdentity;
    int calls;
    bool hasCredentials;
  } cases[] = {
      {"client", false, false, 2, true},
      {"client refused both times", false, true, 2, false},
      {"server", true, false, 1, true},
      {"server refused", true, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refuseWithoutIdentity = c.refusedWithoutIdentity;
    acquireCalls = 0;
    identities[0] = identities[1] = false;
    SspiEndpoint endpoint;
    InitSspiEndpoint(endpoint, "NTLM", c.server ? nullptr : "Admin2", c.server ? nullptr : "right", c.server);
    uint8_t output[64];
    uint32_t length = sizeof output;
    // The answer of the step is not looked at; the test is about how the credentials were acquired
    // before it.
    SspiStep(endpoint, c.server ? "token" : nullptr, c.server ? 5 : 0, output, length);
    EXPECT_EQ(acquireCalls, c.calls);
    EXPECT_EQ(identities[0], !c.server);
    // Holds for both kinds: a client's second call must come without identity, and for a server
    // there is no second call, so the slot keeps its false.
    EXPECT_FALSE(identities[1]);
    EXPECT_EQ(bool(endpoint.hasCredentials), c.hasCredentials);
    ResetSspiEndpoint(endpoint);
  }
}

// LogonAsAdministrator on both roads, straight after the dialog has filled the credentials.
TEST_F(AdministratorTest, LogonResultsOnBothRoads) {
  // Each row is a full logon and its end, on the plain road (LogonUserA and a token) or the SSPI
  // road (a client and a server endpoint talking to each other). A wrong password must come out as
  // LogonRefused, apart from LogonFailed, which stands for a step that could not be carried out.
  struct Case {
    const char* name;
    bool sspi;
    fake::Options options;
    const char* user;
    const char* password;
    int expected;
  } cases[] = {
      {"logged on", false, {}, "Admin2", "right", LoggedOn},
      {"wrong password", false, {}, "Admin2", "wrong", LogonRefused},
      {"impersonation refused", false, {.impersonationFails = true}, "Admin2", "right", LogonFailed},
      {"exchange logged on", true, {}, "Admin2", "right", LoggedOn},
      {"exchange wrong password", true, {}, "Admin2", "wrong", LogonRefused},
      {"exchange fails", true, {.exchangeFails = true}, "Admin2", "right", LogonFailed},
      {"no ImpersonateSecurityContext", true, {.withImpersonateSecurityContext = false}, "Admin2", "right",
       LogonFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake(c.options);
    useSspiLogon = c.sspi;
    // LogonAsAdministrator takes no arguments: it reads the name and password from these globals
    // and chooses the road by useSspiLogon, so all three must be set before the call.
    std::strcpy(adminUserName, c.user);
    std::strcpy(adminPassword, c.password);
    EXPECT_EQ(LogonAsAdministrator(), c.expected);
    // The password must be gone after every outcome, refusals and failures included, and before
    // the logon is ended.
    EXPECT_TRUE(PasswordWiped());
    EXPECT_EQ(impersonating, c.expected == LoggedOn);
    // The flag alone is not enough: the token in force on the thread must be the very one that the
    // logon produced, and after a failure it must not be.
    EXPECT_EQ(fake::SameId(fake::ThreadTokenId(), fake::LastTokenId(true)), c.expected == LoggedOn);
    // A wrong password and a missing ImpersonateSecurityContext also run through all four steps,
    // since neither shows before the server has the last token. Only an exchange that breaks off
    // is left out.
    if (c.sspi && !c.options.exchangeFails) {
      // Each side is given the token the other made last.
      std::vector<std::string> steps = {"client<-", "server<-negotiate", "client<-challenge", "server<-authenticate"};
      EXPECT_EQ(fake::Recorded().steps, steps);
    }
    if (c.sspi) {
      // The client's side is always released; the server's context stays only with the logon.
      EXPECT_EQ(serverEndpoint.hasContext, c.expected == LoggedOn);
      EXPECT_TRUE(serverEndpoint.isServer);
    } else {
      // The token is kept only while the logon lasts; if impersonation is refused after a
      // successful LogonUserA, none may stay behind.
      EXPECT_EQ(logonToken != nullptr, c.expected == LoggedOn);
    }
    // Ending is also called after the failed rows, so it must cope with a logon that never came
    // about and still leave everything released.
    EndAdministratorLogon();
    EXPECT_FALSE(impersonating);
    EXPECT_FALSE(ThreadImpersonates());
    EXPECT_EQ(logonToken, nullptr);
    EXPECT_FALSE(serverEndpoint.hasContext || serverEndpoint.hasCredentials);
    fake::Restore();
  }
}

}  // namespace

namespace {

// Loads a stub library from the folder of the test program. The path is cut just behind its last
// backslash and the name appended, so the library is found by full path whatever the current
// directory is.
HMODULE LoadStub(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory = path;
  directory.erase(directory.find_last_of('\\') + 1);
  return LoadLibraryA((directory + name).c_str());
}

// A group counts only when every required member is there, whether the setup calls it or not;
// the two optional SSPI members do not count.
TEST(SecurityTables, AreAvailableOnlyWithEveryRequiredFunction) {
  // Filling writes into the global tables that the code under test calls through, so both are
  // saved here and put back at the end; otherwise later tests would run on stubs.
  SecurityFunctions security = securityFunctions;
  SspiFunctions sspi = sspiFunctions;
  HMODULE withoutGetAce = LoadStub("advapi_without_getace.dll");
  HMODULE requiredOnly = LoadStub("sspi_required_only.dll");
  HMODULE withoutFreeContextBuffer = LoadStub("sspi_without_freecontextbuffer.dll");
  ASSERT_TRUE(withoutGetAce && requiredOnly && withoutFreeContextBuffer);

  EXPECT_TRUE(FillSecurityFunctions(GetModuleHandleA("advapi32.dll")));
  EXPECT_FALSE(FillSecurityFunctions(withoutGetAce));
  // One missing function makes the group unavailable but does not stop the filling: its entry is
  // null, and those after it are still set.
  EXPECT_EQ(securityFunctions.GetAce, nullptr);
  EXPECT_NE(securityFunctions.SetSecurityInfo, nullptr);

  EXPECT_TRUE(FillSspiFunctions(requiredOnly));
  // The optional entries must become null when the library lacks them, not keep the pointers of an
  // earlier fill, because callers test them for null. That they are missing does not change the
  // answer of true.
  EXPECT_EQ(sspiFunctions.ImpersonateSecurityContext, nullptr);
  EXPECT_EQ(sspiFunctions.RevertSecurityContext, nullptr);
  EXPECT_FALSE(FillSspiFunctions(withoutFreeContextBuffer));
  // The reverse case: the optional function is there and its entry is filled, yet the group is
  // refused for the sake of a required one.
  EXPECT_NE(sspiFunctions.ImpersonateSecurityContext, nullptr);

  securityFunctions = security;
  sspiFunctions = sspi;
}

// Every entry holds the function of its own name: the tables are filled from lists of names.
TEST(SecurityTables, EveryEntryHoldsTheFunctionOfItsName) {
  SecurityFunctions security = securityFunctions;
  SspiFunctions sspi = sspiFunctions;
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  // advapi32.dll is loaded already and only needs its handle; secur32.dll may not be, so it is
  // loaded here.
  HMODULE secur = LoadLibraryA("secur32.dll");
  ASSERT_TRUE(FillSecurityFunctions(advapi));
  ASSERT_TRUE(FillSspiFunctions(secur));
// One name serves as both the table member and the export looked up, so the two cannot drift apart
// in the test. It catches a list that pairs a member with its neighbour's function, which the
// compiler cannot see once the pointers have been cast.
#define QX_EXPECT_ENTRY(table, library, name) \
  EXPECT_EQ(reinterpret_cast<FARPROC>(table.name), GetProcAddress(library, #name)) << #name
  QX_EXPECT_ENTRY(securityFunctions, advapi, AccessCheck);
  QX_EXPECT_ENTRY(securityFunctions, advapi, AddAccessAllowedAce);
  QX_EXPECT_ENTRY(securityFunctions, advapi, AddAce);
  QX_EXPECT_ENTRY(securityFunctions, advapi, AdjustTokenPrivileges);
  QX_EXPECT_ENTRY(securityFunctions, advapi, AllocateAndInitializeSid);
  QX_EXPECT_ENTRY(securityFunctions, advapi, CopySid);
  QX_EXPECT_ENTRY(securityFunctions, advapi, FreeSid);
  QX_EXPECT_ENTRY(securityFunctions, advapi, GetAce);
  QX_EXPECT_ENTRY(securityFunctions, advapi, GetAclInformation);
  QX_EXPECT_ENTRY(securityFunctions, advapi, GetLengthSid);
  QX_EXPECT_ENTRY(securityFunctions, advapi, ImpersonateLoggedOnUser);
  QX_EXPECT_ENTRY(securityFunctions, advapi, ImpersonateSelf);
  QX_EXPECT_ENTRY(securityFunctions, advapi, InitializeAcl);
  QX_EXPECT_ENTRY(securityFunctions, advapi, InitializeSecurityDescriptor);
  QX_EXPECT_ENTRY(securityFunctions, advapi, IsValidSecurityDescriptor);
  QX_EXPECT_ENTRY(securityFunctions, advapi, LogonUserA);
  QX_EXPECT_ENTRY(securityFunctions, advapi, LookupPrivilegeValueA);
  QX_EXPECT_ENTRY(securityFunctions, advapi, OpenProcessToken);
  QX_EXPECT_ENTRY(securityFunctions, advapi, OpenThreadToken);
  QX_EXPECT_ENTRY(securityFunctions, advapi, RevertToSelf);
  QX_EXPECT_ENTRY(securityFunctions, advapi, SetSecurityDescriptorDacl);
  QX_EXPECT_ENTRY(securityFunctions, advapi, SetSecurityDescriptorGroup);
  QX_EXPECT_ENTRY(securityFunctions, advapi, SetSecurityDescriptorOwner);
  QX_EXPECT_ENTRY(securityFunctions, advapi, SetSecurityInfo);
  // The optional functions are compared as well. As the fills above returned true, the required
  // entries are known to be set, so their comparisons are never between two nulls.
  QX_EXPECT_ENTRY(sspiFunctions, secur, AcceptSecurityContext);
  QX_EXPECT_ENTRY(sspiFunctions, secur, AcquireCredentialsHandleA);
  QX_EXPECT_ENTRY(sspiFunctions, secur, CompleteAuthToken);
  QX_EXPECT_ENTRY(sspiFunctions, secur, DeleteSecurityContext);
  QX_EXPECT_ENTRY(sspiFunctions, secur, FreeContextBuffer);
  QX_EXPECT_ENTRY(sspiFunctions, secur, FreeCredentialsHandle);
  QX_EXPECT_ENTRY(sspiFunctions, secur, ImpersonateSecurityContext);
  QX_EXPECT_ENTRY(sspiFunctions, secur, InitializeSecurityContextA);
  QX_EXPECT_ENTRY(sspiFunctions, secur, QuerySecurityPackageInfoA);
  QX_EXPECT_ENTRY(sspiFunctions, secur, RevertSecurityContext);
#undef QX_EXPECT_ENTRY
  securityFunctions = security;
  sspiFunctions = sspi;
}

// Without ImpersonateSecurityContext or RevertSecurityContext the endpoint says no, and calls nothing.
TEST(SecurityTables, MissingOptionalSspiFunctionsAnswerFalse) {
  // Only the two optional entries are cleared; the saved table brings them back for the tests that
  // follow.
  SspiFunctions sspi = sspiFunctions;
  sspiFunctions.ImpersonateSecurityContext = nullptr;
  sspiFunctions.RevertSecurityContext = nullptr;
  SspiEndpoint endpoint;
  // A server endpoint needs neither user nor password, so both are null. It has no context either,
  // and the calls below must answer false without reaching through the null entries.
  InitSspiEndpoint(endpoint, "NTLM", nullptr, nullptr, true);
  EXPECT_FALSE(ImpersonateSspiClient(endpoint));
  EXPECT_FALSE(RevertSspiClient(endpoint));
  sspiFunctions = sspi;
}

}  // namespace

/*
 * Swaps the setup's logon, access-check and SSPI entries for functions that judge two made-up
 * accounts, while the tokens handed out are real ones of the process's own user. Both logon roads
 * end in NewLogonToken, which notes the token's id in tokenIdOf; FakeAccessCheck later tells an
 * administrator by that id. In the SSPI exchange the name and password travel through the shared
 * record: acquiring credentials writes them, and the server's second step judges them. Install and
 * Restore must come in pairs, since Restore puts back what the last Install saved.
 */
#include "fake_accounts.h"

#include <cstring>
#include <map>

namespace fake {
namespace {
Options options;
Record record;
SecurityFunctions realSecurity;
SspiFunctions realSspi;
bool realSspiTried, realSspiAvailable;

// Indexed by the bool itself: 0 for the plain account, 1 for the administrator. A zero id means no
// logon yet, and SameId matches it with nothing.
LUID tokenIdOf[2];  // [administrator] the last logon's token id
// Per SSPI context of the server side: the logon token of the account it authenticated.
std::map<ULONG_PTR, HANDLE> contextTokens;
// Credentials and contexts draw from this one counter, so a context's number can serve as its key
// in contextTokens.
ULONG_PTR nextHandle = 100;

struct Account {
  const char* user;
  const char* password;
  bool administrator;
};
constexpr Account kAccounts[] = {{"Admin2", "right", true}, {"Plain", "pass", false}};

// Name and password must match exactly, case included: "admin2" with "right" finds nothing.
const Account* Find(const std::string& user, const std::string& password) {
  for (const Account& a : kAccounts)
    if (user == a.user && password == a.password) return &a;
  return nullptr;
}

LUID TokenId(HANDLE token) {
  TOKEN_STATISTICS statistics = {};
  DWORD size = 0;
  // The zero id returned on failure matches no account in SameId.
  if (!GetTokenInformation(token, TokenStatistics, &statistics, sizeof statistics, &size)) return LUID{};
  return statistics.TokenId;
}

// A real impersonation token of this process's own user, standing in for the account's logon.
HANDLE NewLogonToken(bool administrator) {
  HANDLE process = nullptr, token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process);
  // The duplicate gets a token id of its own, which is what tells one logon from another although
  // all the tokens belong to the same user.
  DuplicateTokenEx(process, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation, &token);
  CloseHandle(process);
  // A later logon of the same kind replaces the id, so after Admin2 logs on twice only the second
  // token is known as the administrator's.
  tokenIdOf[administrator] = TokenId(token);
  return token;
}

BOOL WINAPI FakeLogonUser(LPCSTR user, LPCSTR domain, LPCSTR password, DWORD, DWORD, PHANDLE token) {
  // Counted and recorded before the account is judged, so a refused logon shows in the record too.
  ++record.logons;
  record.user = user;
  record.domain = domain ? domain : "";
  record.password = password;
  const Account* account = Find(user, password);
  if (!account) {
    SetLastError(ERROR_LOGON_FAILURE);
    return FALSE;
  }
  *token = NewLogonToken(account->administrator);
  return TRUE;
}

BOOL WINAPI FakeImpersonateLoggedOnUser(HANDLE token) {
  if (options.impersonationFails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return ImpersonateLoggedOnUser(token);
}

BOOL WINAPI FakeOpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token) {
  if (options.threadTokenFails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return OpenThreadToken(thread, access, openAsSelf, token);
}

// Administrator when the token is an administrator's logon, or the process's own context
// when the process is an administrator.
BOOL WINAPI FakeAccessCheck(PSECURITY_DESCRIPTOR, HANDLE token, DWORD desired, PGENERIC_MAPPING, PPRIVILEGE_SET,
                            LPDWORD, LPDWORD granted, LPBOOL status) {
  // With processIsAdministrator set, the process's own token matches neither id and passes, while
  // the token of the last Plain logon matches tokenIdOf[false] and is refused. With it unset, only
  // the last administrator logon passes.
  LUID id = TokenId(token);
  bool administrator = SameId(id, tokenIdOf[true]) ||
                       (options.processIsAdministrator && !SameId(id, tokenIdOf[false]));
  *status = administrator;
  *granted = administrator ? desired : 0;
  // TRUE says only that the check ran; the verdict is in status and granted.
  return TRUE;
}

std::string Text(const unsigned char* p, ULONG length) {
  return p ? std::string(reinterpret_cast<const char*>(p), length) : std::string();
}

SECURITY_STATUS SEC_ENTRY FakeAcquireCredentials(SEC_CHAR*, SEC_CHAR*, ULONG, void*, void* authData,
                                                 SEC_GET_KEY_FN, void*, PCredHandle credentials, PTimeStamp) {
  // Credentials acquired without an identity are neither counted nor recorded, so they leave alone
  // the name and password that FakeAcceptContext is to judge.
  if (authData) {
    auto* identity = static_cast<SEC_WINNT_AUTH_IDENTITY_A*>(authData);
    ++record.logons;
    record.user = Text(identity->User, identity->UserLength);
    record.domain = Text(identity->Domain, identity->DomainLength);
    record.password = Text(identity->Password, identity->PasswordLength);
    // The lengths are kept as given, so a test can see a miscount: "right" is 5, and a length of 6
    // would take in the terminating null and no longer match the account.
    record.userLength = identity->UserLength;
    record.domainLength = identity->DomainLength;
    record.passwordLength = identity->PasswordLength;
  }
  credentials->dwLower = nextHandle++;
  credentials->dwUpper = 0;
  return SEC_E_OK;
}

// The side and the token given to one step ("server<-negotiate"); none for the first.
void RecordStep(const char* side, PSecBufferDesc input) {
  std::string token;
  // A null or empty input is recorded with no token, as "client<-". A full exchange leaves
  // "client<-", "server<-negotiate", "client<-challenge", "server<-authenticate".
  if (input && input->cBuffers) {
    const SecBuffer& buffer = input->pBuffers[0];
    token.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
  }
  record.steps.push_back(std::string(side) + "<-" + token);
}

// The caller's buffer must have room for the text, 12 bytes for "authenticate". The length is set
// without a terminating null, so RecordStep reads back exactly the text.
void WriteToken(PSecBufferDesc output, const char* text) {
  SecBuffer& buffer = output->pBuffers[0];
  ULONG n = static_cast<ULONG>(std::strlen(text));
  std::memcpy(buffer.pvBuffer, text, n);
  buffer.cbBuffer = n;
}

SECURITY_STATUS SEC_ENTRY FakeInitializeContext(PCredHandle, PCtxtHandle context, SEC_CHAR*, ULONG, ULONG, ULONG,
                                                PSecBufferDesc input, ULONG, PCtxtHandle newContext,
                                                PSecBufferDesc output, PULONG, PTimeStamp) {
  RecordStep("client", input);
  // A null context marks the first step. Only then is newContext filled in, so the caller must
  // bring that handle to the second step.
  if (!context) {
    newContext->dwLower = nextHandle++;
    WriteToken(output, "negotiate");
    return SEC_I_CONTINUE_NEEDED;
  }
  WriteToken(output, "authenticate");
  return SEC_E_OK;
}

// Judges the credentials the client acquired last, as a domain controller would.
SECURITY_STATUS SEC_ENTRY FakeAcceptContext(PCredHandle, PCtxtHandle context, PSecBufferDesc input, ULONG, ULONG,
                                            PCtxtHandle newContext, PSecBufferDesc output, PULONG, PTimeStamp) {
  RecordStep("server", input);
  // Comes after the recording and before the first-step test, so the exchange fails at its first
  // server step, yet that step is still in the record.
  if (options.exchangeFails) return SEC_E_INTERNAL_ERROR;
  if (!context) {
    newContext->dwLower = nextHandle++;
    WriteToken(output, "challenge");
    return SEC_I_CONTINUE_NEEDED;
  }
  const Account* account = Find(record.user, record.password);
  if (!account) return SEC_E_LOGON_DENIED;
  // The map owns this token until FakeDeleteContext or Restore closes it.
  contextTokens[context->dwLower] = NewLogonToken(account->administrator);
  // Zero length tells the caller that there is nothing more to send to the client.
  output->pBuffers[0].cbBuffer = 0;
  return SEC_E_OK;
}

SECURITY_STATUS SEC_ENTRY FakeImpersonateContext(PCtxtHandle context) {
  auto found = contextTokens.find(context->dwLower);
  // A context has a token only after its exchange ended in a successful logon.
  if (found == contextTokens.end()) return SEC_E_INVALID_HANDLE;
  return ImpersonateLoggedOnUser(found->second) ? SEC_E_OK : SEC_E_INTERNAL_ERROR;
}

SECURITY_STATUS SEC_ENTRY FakeRevertContext(PCtxtHandle) { return RevertToSelf() ? SEC_E_OK : SEC_E_INTERNAL_ERROR; }

SECURITY_STATUS SEC_ENTRY FakeDeleteContext(PCtxtHandle context) {
  ++record.contextsDeleted;
  auto found = contextTokens.find(context->dwLower);
  // Client contexts and refused logons have no token, but their deletion is counted all the same.
  // Erasing the entry keeps Restore from closing the handle a second time.
  if (found != contextTokens.end()) {
    CloseHandle(found->second);
    contextTokens.erase(found);
  }
  return SEC_E_OK;
}

SECURITY_STATUS SEC_ENTRY FakeFreeCredentials(PCredHandle) {
  ++record.credentialsFreed;
  return SEC_E_OK;
}

SECURITY_STATUS SEC_ENTRY FakeCompleteAuthToken(PCtxtHandle, PSecBufferDesc) { return SEC_E_OK; }
}  // namespace

void Install(const Options& chosen) {
  options = chosen;
  record = Record{};
  tokenIdOf[0] = tokenIdOf[1] = LUID{};
  // The real entries are saved before any is replaced; a second Install without a Restore between
  // would save the fakes as the real ones.
  realSecurity = securityFunctions;
  realSspi = sspiFunctions;
  realSspiTried = sspiTried;
  realSspiAvailable = sspiAvailable;

  securityFunctions.LogonUserA = FakeLogonUser;
  securityFunctions.ImpersonateLoggedOnUser = FakeImpersonateLoggedOnUser;
  securityFunctions.OpenThreadToken = FakeOpenThreadToken;
  securityFunctions.AccessCheck = FakeAccessCheck;

  // Starts from an empty table, so ImpersonateSecurityContext stays unset when the test chooses to
  // do without it.
  sspiFunctions = SspiFunctions{};
  sspiFunctions.AcceptSecurityContext = FakeAcceptContext;
  sspiFunctions.AcquireCredentialsHandleA = FakeAcquireCredentials;
  sspiFunctions.CompleteAuthToken = FakeCompleteAuthToken;
  sspiFunctions.DeleteSecurityContext = FakeDeleteContext;
  sspiFunctions.FreeCredentialsHandle = FakeFreeCredentials;
  sspiFunctions.InitializeSecurityContextA = FakeInitializeContext;
  if (options.withImpersonateSecurityContext) sspiFunctions.ImpersonateSecurityContext = FakeImpersonateContext;
  sspiFunctions.RevertSecurityContext = FakeRevertContext;
  sspiTried = true;
  sspiAvailable = true;
}

void Restore() {
  securityFunctions = realSecurity;
  sspiFunctions = realSspi;
  sspiTried = realSspiTried;
  sspiAvailable = realSspiAvailable;
  // Closes the tokens of contexts that were never deleted, so none carries over into the next
  // test.
  for (auto& entry : contextTokens) CloseHandle(entry.second);
  contextTokens.clear();
}

Record& Recorded() { return record; }

LUID ThreadTokenId() {
  HANDLE token = nullptr;
  // Calls the system directly and not through the table, so threadTokenFails has no effect here.
  // TRUE makes the access check use the process's identity, not the impersonated one.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return LUID{};
  LUID id = TokenId(token);
  CloseHandle(token);
  return id;
}

LUID LastTokenId(bool administrator) { return tokenIdOf[administrator]; }

// Two zero ids do not count as the same; otherwise a token whose id could not be read would match
// an account that has not logged on.
bool SameId(LUID a, LUID b) { return (a.LowPart || a.HighPart) && a.LowPart == b.LowPart && a.HighPart == b.HighPart; }

}  // namespace fake

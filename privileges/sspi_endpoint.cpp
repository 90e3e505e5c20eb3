/*
 * Runs one side of an SSPI authentication, client or server, one token per call. An endpoint is
 * initialised with its role and identity, then stepped with the other side's last token until the
 * step result tells that it is finished or refused. Credentials are acquired by a step that finds
 * no context yet, and the context made there is carried into the later steps. The calls go through
 * the shared SSPI table, which must be filled before the first step.
 */
#include "privileges/sspi_endpoint.h"

#include <stddef.h>

#include "support/text.h"

namespace {
constexpr ULONG kTokenBuffer = SECBUFFER_TOKEN;

// Counts the terminator; an absent text takes no room.
int32_t TextSize(const char* s) { return s ? StrLen(s) + 1 : 0; }

// The credentials of the endpoint: inbound for a server, outbound for a client with its
// identity when it has one. A refused identity is tried once more as the current user's own.
void AcquireCredentials(SspiEndpoint& endpoint) {
  TimeStamp expiry;
  char* package = const_cast<char*>(endpoint.package);
  ULONG use = endpoint.isServer ? SECPKG_CRED_INBOUND : SECPKG_CRED_OUTBOUND;
  void* identity = !endpoint.isServer && endpoint.identity.User ? &endpoint.identity : nullptr;
  for (;;) {
    if (sspiFunctions.AcquireCredentialsHandleA(nullptr, package, use, nullptr, identity, nullptr, nullptr,
                                                &endpoint.credentials, &expiry) == SEC_E_OK) {
      endpoint.hasCredentials = true;
      return;
    }
    // When no attempt succeeds, hasCredentials stays false and the package is called with null
    // credentials.
    if (!identity) return;
    identity = nullptr;
  }
}

SECURITY_STATUS CallPackage(SspiEndpoint& endpoint, SecBufferDesc* input, SecBufferDesc* output) {
  PCredHandle credentials = endpoint.hasCredentials ? &endpoint.credentials : nullptr;
  // Null on the first call, which asks the package for a new context; later calls pass the same
  // one in and out.
  PCtxtHandle context = endpoint.hasContext ? &endpoint.context : nullptr;
  ULONG attributes = 0;
  TimeStamp expiry;
  if (endpoint.isServer)
    return sspiFunctions.AcceptSecurityContext(credentials, context, input, 0, 0, &endpoint.context, output,
                                               &attributes, &expiry);
  ULONG requirements = 0;
  for (;;) {
    SECURITY_STATUS status =
        sspiFunctions.InitializeSecurityContextA(credentials, context, nullptr, requirements, 0, SECURITY_NATIVE_DREP,
                                                 input, 0, &endpoint.context, output, &attributes, &expiry);
    // A package that wants the credentials asked for is given the chance on the first step.
    bool wantsCredentials = status == SEC_E_INCOMPLETE_MESSAGE || status == SEC_E_NO_CREDENTIALS;
    // Nonzero requirements mark the second attempt, so the loop runs at most twice.
    if (endpoint.hasContext || requirements || !wantsCredentials) return status;
    requirements = ISC_REQ_PROMPT_FOR_CREDS;
  }
}
}  // namespace

// Clears the handle flags without releasing anything, so an endpoint that still holds handles must
// go through ResetSspiEndpoint instead. False when user and password do not fit the text together.
bool InitSspiEndpoint(SspiEndpoint& endpoint, const char* package, const char* user, const char* password,
                      bool isServer) {
  endpoint.hasCredentials = false;
  endpoint.hasContext = false;
  endpoint.isServer = isServer;
  endpoint.package = package;
  // The identity and the text it points into, which follows it, in one wipe.
  static_assert(offsetof(SspiEndpoint, text) == offsetof(SspiEndpoint, identity) + sizeof endpoint.identity,
                "the text follows the identity");
  SecureZeroMemory(&endpoint.identity, sizeof endpoint.identity + sizeof endpoint.text);
  endpoint.identity.Flags = SEC_WINNT_AUTH_IDENTITY_ANSI;
  if (TextSize(user) + TextSize(password) > kSspiTextSize) return false;

  char* passwordText = endpoint.text;
  if (user) {
    char* userText = endpoint.text;
    StrCopy(userText, user);
    // Taken before the name is split at '@', while the terminator still ends the whole text. For
    // "ann@corp" the password starts at offset 9, User becomes "ann" with length 3 and Domain
    // "corp" with length 4.
    passwordText = StrEnd(userText) + 1;
    if (char* at = StrScan(userText, '@')) {
      *at = 0;
      endpoint.identity.Domain = reinterpret_cast<unsigned char*>(at + 1);
      endpoint.identity.DomainLength = StrLen(at + 1);
    }
    endpoint.identity.User = reinterpret_cast<unsigned char*>(userText);
    endpoint.identity.UserLength = StrLen(userText);
  }
  if (password) {
    StrCopy(passwordText, password);
    endpoint.identity.Password = reinterpret_cast<unsigned char*>(passwordText);
    endpoint.identity.PasswordLength = StrLen(passwordText);
  }
  return true;
}

const char kLogonPackage[] = "NTLM";

void InitServerEndpoint(SspiEndpoint& endpoint) { InitSspiEndpoint(endpoint, kLogonPackage, nullptr, nullptr, true); }

// Returns 0 to go on (also a client's completion), 3 when the server side has accepted, 2 for a
// denied logon and 1 for any other failure. outputLength comes in as the buffer's capacity and
// leaves as the token's size; a failed call does not change it.
int SspiStep(SspiEndpoint& endpoint, const void* input, uint32_t inputLength, void* output, uint32_t& outputLength) {
  if (!endpoint.hasContext) AcquireCredentials(endpoint);

  SecBuffer inputBuffer = {inputLength, kTokenBuffer, const_cast<void*>(input)};
  SecBufferDesc inputDescriptor = {SECBUFFER_VERSION, 1, &inputBuffer};
  // The side that opens the exchange has no token to answer, so it passes no input descriptor.
  SecBufferDesc* inputArgument = input && inputLength ? &inputDescriptor : nullptr;
  SecBuffer outputBuffer = {outputLength, kTokenBuffer, output};
  SecBufferDesc outputDescriptor = {SECBUFFER_VERSION, 1, &outputBuffer};

  SECURITY_STATUS status = CallPackage(endpoint, inputArgument, &outputDescriptor);
  // Success and the SEC_I_ codes are not negative, errors are. From here on the context exists and
  // ResetSspiEndpoint has to delete it.
  if (status >= 0) {
    outputLength = outputBuffer.cbBuffer;
    endpoint.hasContext = true;
  }
  int done = endpoint.isServer ? 3 : 0;
  switch (status) {
    case SEC_E_OK:
      return done;
    case SEC_I_CONTINUE_NEEDED:
      return 0;
    case SEC_I_COMPLETE_NEEDED:
    case SEC_I_COMPLETE_AND_CONTINUE:
      sspiFunctions.CompleteAuthToken(&endpoint.context, &outputDescriptor);
      // Completing may change the token, so its length is read again.
      outputLength = outputBuffer.cbBuffer;
      return status == SEC_I_COMPLETE_NEEDED ? done : 0;
    case SEC_E_LOGON_DENIED:
      return 2;
    default:
      return 1;
  }
}

// Releases only what the flags say is held, so it can be repeated. It leaves an empty server
// endpoint, even of a former client, which needs InitSspiEndpoint before it is used as a client
// again.
void ResetSspiEndpoint(SspiEndpoint& endpoint) {
  if (endpoint.hasContext) {
    sspiFunctions.DeleteSecurityContext(&endpoint.context);
    endpoint.hasContext = false;
  }
  if (endpoint.hasCredentials) {
    sspiFunctions.FreeCredentialsHandle(&endpoint.credentials);
    endpoint.hasCredentials = false;
  }
  InitServerEndpoint(endpoint);
}

// False when the optional function is missing, and the logon then counts as failed.
bool ImpersonateSspiClient(SspiEndpoint& endpoint) {
  if (!sspiFunctions.ImpersonateSecurityContext) return false;
  return sspiFunctions.ImpersonateSecurityContext(&endpoint.context) == SEC_E_OK;
}

// Needs the context, so it must run before ResetSspiEndpoint deletes it.
bool RevertSspiClient(SspiEndpoint& endpoint) {
  if (!sspiFunctions.RevertSecurityContext) return false;
  return sspiFunctions.RevertSecurityContext(&endpoint.context) == SEC_E_OK;
}

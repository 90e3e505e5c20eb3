// One side of an SSPI exchange. The NT 4.0 and Windows 2000 logon holds an NTLM exchange of
// the program with itself: a client endpoint made from the entered name and password and the
// setup's own server endpoint, whose context the thread then impersonates.
#pragma once
#include "privileges/security_functions.h"

constexpr int32_t kSspiTextSize = 1024;

struct SspiEndpoint {
  uint8_t hasCredentials;
  uint8_t hasContext;
  uint8_t isServer;  // accepting side; otherwise initiating
  const char* package;
  CredHandle credentials;
  CtxtHandle context;
  SEC_WINNT_AUTH_IDENTITY_A identity;  // explicit credentials of a client; pointers into text
  char text[kSspiTextSize];            // user, domain and password that identity points to
};

// Sets the endpoint up without releasing anything it held. A user of the form user@domain is
// split at its first at sign. The text it held before is wiped first. False (and no identity)
// when user and password do not fit the endpoint's text.
bool InitSspiEndpoint(SspiEndpoint& endpoint, const char* package, const char* user, const char* password,
                      bool isServer);

// The package of the logon exchange, "NTLM", and its server side as the setup holds it: an
// endpoint set up by InitSspiEndpoint without identity.
extern const char kLogonPackage[];
void InitServerEndpoint(SspiEndpoint& endpoint);

// One step of the exchange: the peer's token in, this side's token out (outputLength holds the
// output capacity and receives the token's size). 0: go on (or, for a client, done); 1: failed;
// 2: the logon was denied; 3: a server's exchange is complete.
int SspiStep(SspiEndpoint& endpoint, const void* input, uint32_t inputLength, void* output, uint32_t& outputLength);

// Releases the context and credentials and makes the endpoint an "NTLM" server without
// identity again, its text wiped.
void ResetSspiEndpoint(SspiEndpoint& endpoint);

// The thread impersonates the client of the endpoint's context, or stops; false when the
// library lacks the function or the call fails.
bool ImpersonateSspiClient(SspiEndpoint& endpoint);
bool RevertSspiClient(SspiEndpoint& endpoint);

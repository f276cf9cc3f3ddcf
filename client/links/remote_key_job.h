// A server's RSA key or certificate job carried by a session link: the
// user's consent before the sign-in, and the job itself after it. Steps of
// the link dispatcher, inside its dialog-library bracket.
#pragma once

#include "account/token_client.h"
#include "client/links/session_value.h"

namespace Varnock {

// Asks whether the server may go on with `operation`: 0 on Yes, else
// 0x8010006E.
int ConfirmKeyRequest(TokenClient& client, int operation);

// A key job for a slot the token does not have (outside 1 to 24): says so
// and returns 0x8010006E (shown); nothing is asked of the token or server.
int TellUnknownKeySlot(TokenClient& client);

// With the session signed in: the certificate feature check, the write into
// the request's slot, the logout, and the outcome shown. 0 when written, else
// 0x8010006E (already shown).
int RunRemoteKeyJob(TokenClient& client, const SessionRequest& request);

}  // namespace Varnock

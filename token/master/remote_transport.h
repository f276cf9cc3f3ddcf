// The hook a remote Master operation sends its APDUs through to a token on
// another computer. The vault client puts in the one that carries them
// through its current server session; none is set until it does.
#pragma once

#include "token/card/card_connection.h"

namespace Varnock {

void SetRemoteApduHook(CardTransportHook hook);
CardTransportHook RemoteApduHook();

}  // namespace Varnock

// Token access: the chief header of the token subsystem.
#pragma once

#include "token/card/apdu.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/handle/credential_cache.h"
#include "token/card/keep_alive.h"
#include "token/card/pcsc.h"
#include "token/features/rights.h"
#include "token/card/secure_channel.h"
#include "token/handle/state_lock.h"
#include "token/text.h"
#include "token/card/tlv.h"
#include "token/token_clock.h"
#include "token/token_id.h"
#include "token/token_info.h"
#include "token/token_list.h"
#include "token/token_result.h"

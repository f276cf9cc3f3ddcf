// Token access: the chief header of the token subsystem.
#pragma once

#include "token/apdu.h"
#include "token/card_connection.h"
#include "token/card_support.h"
#include "token/credential_cache.h"
#include "token/keep_alive.h"
#include "token/pcsc.h"
#include "token/rights.h"
#include "token/secure_channel.h"
#include "token/state_lock.h"
#include "token/text.h"
#include "token/tlv.h"
#include "token/token_clock.h"
#include "token/token_id.h"
#include "token/token_info.h"
#include "token/token_list.h"
#include "token/token_result.h"

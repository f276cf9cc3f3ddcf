// Token access: the chief header of the token subsystem.
#pragma once

#include "token/text.h"
#include "token/tlv.h"
#include "token/token_id.h"
#include "token/apdu.h"
#include "token/card_connection.h"
#include "token/card_support.h"
#include "token/keep_alive.h"
#include "token/pcsc.h"
#include "token/secure_channel.h"
#include "token/token_result.h"

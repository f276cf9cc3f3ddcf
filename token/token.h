// Token access: the chief header of the token subsystem.
#pragma once

#include "token/text.h"
#include "token/tlv.h"
#include "token/token_id.h"

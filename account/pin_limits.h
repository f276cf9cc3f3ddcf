// How long a PIN typed into a dialog may be: the sign-in's limit, shared by
// every box that takes a PIN (sign-in, personalization, the soft-token
// wizards and the soft-token PIN dialog).
#pragma once

#include <cstddef>

inline constexpr size_t kMaxPinTextLength = 63;

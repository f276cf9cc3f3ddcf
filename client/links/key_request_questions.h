// What the user is asked before a server may put an RSA key or certificate
// on the token: one question per key operation of a session link. Pure, so
// that a table tests it.
#pragma once

#include <string>

namespace Varnock {

struct KeyRequestQuestion {
    std::wstring caption;
    std::wstring text;
};

// The question for `operation` (0 generate, 1 import, 2 renew), the generic
// words "USB token" and "USB security token" already replaced by the host's
// terms; empty texts for any other operation.
KeyRequestQuestion KeyRequestQuestionFor(int operation);

}  // namespace Varnock

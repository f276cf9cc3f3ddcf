// Fuzz target for what a card answers while a token is found and described:
// the applet SELECT reply, the data objects, management information, group
// lists, flash state and PIV inventory behind Token::GetInfo, after the
// token was found and selected. A stand-in
// smart-card service with one reader answers each transmission with the next
// reply of the input (two-byte big-endian length, then the reply with its
// status word); once they run out the card is gone. The first byte gives the
// information flags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/settings.h"
#include "testkit/test_deployment.h"
#include "token/card/pcsc.h"
#include "token/handle/token_handle.h"

namespace {

constexpr char kReaders[] = "Fuzz Reader 0\0";

// The replies of the current run; one run at a time.
const uint8_t* g_replies = nullptr;
size_t g_left = 0;
Platform::SecureBytes g_atr;

LONG Establish(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT context) {
    *context = 1;
    return SCARD_S_SUCCESS;
}
LONG Release(SCARDCONTEXT) {
    return SCARD_S_SUCCESS;
}
LONG List(SCARDCONTEXT, LPCSTR, LPSTR readers, LPDWORD length) {
    const DWORD need = sizeof(kReaders);
    if (readers != nullptr) {
        if (*length < need) return SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(readers, kReaders, need);
    }
    *length = need;
    return SCARD_S_SUCCESS;
}
LONG Connect(SCARDCONTEXT, LPCSTR, DWORD, DWORD, LPSCARDHANDLE card, LPDWORD active) {
    if (g_left == 0) return SCARD_E_NO_SMARTCARD;
    *card = 7;
    if (active) *active = SCARD_PROTOCOL_T1;
    return SCARD_S_SUCCESS;
}
LONG Reconnect(SCARDHANDLE, DWORD, DWORD, DWORD, LPDWORD active) {
    if (active) *active = SCARD_PROTOCOL_T1;
    return g_left == 0 ? SCARD_W_REMOVED_CARD : SCARD_S_SUCCESS;
}
LONG Disconnect(SCARDHANDLE, DWORD) {
    return SCARD_S_SUCCESS;
}
LONG Begin(SCARDHANDLE) {
    return g_left == 0 ? SCARD_W_REMOVED_CARD : SCARD_S_SUCCESS;
}
LONG End(SCARDHANDLE, DWORD) {
    return SCARD_S_SUCCESS;
}
LONG Transmit(SCARDHANDLE, const SCARD_IO_REQUEST*, LPCBYTE, DWORD, SCARD_IO_REQUEST*, LPBYTE reply,
              LPDWORD reply_length) {
    if (g_left < 2) {
        g_left = 0;
        return SCARD_W_REMOVED_CARD;
    }
    size_t length = static_cast<size_t>(g_replies[0]) << 8 | g_replies[1];
    length = std::min(length, g_left - 2);
    if (length > *reply_length) {
        g_left = 0;
        return SCARD_E_INSUFFICIENT_BUFFER;
    }
    std::memcpy(reply, g_replies + 2, length);
    *reply_length = static_cast<DWORD>(length);
    g_replies += 2 + length;
    g_left -= 2 + length;
    return SCARD_S_SUCCESS;
}
LONG Status(SCARDHANDLE, LPSTR, LPDWORD, LPDWORD state, LPDWORD protocol, LPBYTE atr, LPDWORD atr_length) {
    if (state) *state = SCARD_SPECIFIC;
    if (protocol) *protocol = SCARD_PROTOCOL_T1;
    if (atr_length) {
        if (atr && *atr_length >= g_atr.size()) std::memcpy(atr, g_atr.data(), g_atr.size());
        *atr_length = static_cast<DWORD>(g_atr.size());
    }
    return g_left == 0 ? SCARD_W_REMOVED_CARD : SCARD_S_SUCCESS;
}
LONG GetAttrib(SCARDHANDLE, DWORD attribute, LPBYTE value, LPDWORD length) {
    if (attribute != SCARD_ATTR_ATR_STRING) return SCARD_E_UNSUPPORTED_FEATURE;
    if (value && *length >= g_atr.size()) std::memcpy(value, g_atr.data(), g_atr.size());
    *length = static_cast<DWORD>(g_atr.size());
    return SCARD_S_SUCCESS;
}
LONG StatusChange(SCARDCONTEXT, DWORD, SCARD_READERSTATE*, DWORD) {
    return SCARD_E_TIMEOUT;
}

const Varnock::PcscApi kApi{Establish, Release, List,     Connect, Reconnect, Disconnect,
                            Begin,     End,     Transmit, Status,  GetAttrib, StatusChange};

void Init() {
    static const bool done = [] {
        if (Testkit::UseTestDeployment() != 0 ||
            Platform::DeploymentSettings::Get().GetBytes("token", "atr_model_varnock", g_atr) != 0)
            std::abort();
        Varnock::SetDefaultPcsc(&kApi);
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Init();
    g_replies = data + 1;
    g_left = size - 1;
    {
        Varnock::Token token;
        if (token.SelectFirstOfKind(Varnock::kTokenKindAny) == 0) {
            const uint32_t flags = (static_cast<uint32_t>(data[0]) << 1 | 1) & 0x1FF;
            const Varnock::TokenInfo info = token.GetInfo(flags);
            (void)info;
        }
    }
    g_replies = nullptr;
    g_left = 0;
    return 0;
}

/*
 * Hands out the PC/SC function table: pcsc-lite's own, or a replacement held in one atomic pointer
 * that is null until SetDefaultPcsc fills it. The replacement is not copied, so it must outlive
 * its use.
 */
#include "token/card/pcsc.h"

#include <atomic>

namespace Varnock {

const PcscApi& SystemPcsc() {
    // Initialised by position, so the order must follow the members of PcscApi.
    static const PcscApi api{
        SCardEstablishContext, SCardReleaseContext, SCardListReaders, SCardConnect,
        SCardReconnect,        SCardDisconnect,     SCardBeginTransaction, SCardEndTransaction,
        SCardTransmit,         SCardStatus,         SCardGetAttrib,        SCardGetStatusChange,
    };
    return api;
}

namespace {
std::atomic<const PcscApi*> g_default{nullptr};
}

const PcscApi& DefaultPcsc() {
    const PcscApi* api = g_default.load();
    return api ? *api : SystemPcsc();
}

const PcscApi* SetDefaultPcsc(const PcscApi* api) {
    return g_default.exchange(api);
}

}  // namespace Varnock

// Transport: contexts, readers, connecting, transactions and transmission.
#include "token/card/card_connection.h"

#include "platform/secure_memory.h"
#include "token/features/crypto.h"
#include "token/card/keep_alive.h"

namespace Varnock {

namespace {

// Times a listing may find the service gone and start over with a new context.
constexpr int kServiceRestarts = 3;
// Times a reset card is reconnected for the first command of a transaction.
constexpr int kResetRetries = 2;

// pcsc-lite reports a daemon that went away as "no service" as well.
bool ServiceGone(LONG rv) {
    return rv == SCARD_E_SERVICE_STOPPED || rv == SCARD_E_NO_SERVICE;
}

}  // namespace

int MapServiceError(LONG error) {
    if (error == SCARD_S_SUCCESS) return kTokenOk;
    if (error == SCARD_E_SHARING_VIOLATION) return kTokenBusy;
    return kTokenAbsent;
}

CardConnection::CardConnection() : CardConnection(DefaultPcsc()) {}

CardConnection::CardConnection(const PcscApi& api) : api_(&api) {
    RegisterCryptoLibrary();
}

CardConnection::~CardConnection() {
    Release();
    Platform::Wipe(channelKey.data(), channelKey.size());
    Platform::Wipe(wrapBlock.data(), wrapBlock.size());
}

int CardConnection::ConnectByIndex(int index, bool exclusive) {
    for (int restarts = 0;; ++restarts) {
        if (!context) {
            LONG rv = api_->EstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
            if (rv != SCARD_S_SUCCESS) {
                context = 0;
                return MapServiceError(rv);
            }
        }
        shareMode = exclusive ? kShareExclusive : kShareShared;

        DWORD length = 0;
        std::string names;
        LONG rv = api_->ListReaders(context, nullptr, nullptr, &length);
        if (rv == SCARD_S_SUCCESS) {
            names.assign(length, '\0');
            rv = api_->ListReaders(context, nullptr, names.data(), &length);
        }
        if (ServiceGone(rv)) {
            StopKeepAlive();
            if (card) api_->Disconnect(card, SCARD_LEAVE_CARD);
            api_->ReleaseContext(context);
            context = 0;
            card = 0;
            depth = 0;
            if (restarts + 1 >= kServiceRestarts) return kTokenAbsent;
            continue;
        }
        if (rv != SCARD_S_SUCCESS) return kTokenAbsent;

        // A multi-string: names each ended by NUL, the list by an empty name.
        size_t at = 0;
        for (int i = 0; at < names.size() && names[at] != '\0'; ++i) {
            std::string name(names.c_str() + at);
            if (i == index) {
                Connect(name);  // a reader that cannot be connected fails its SELECT
                return kTokenOk;
            }
            at += name.size() + 1;
        }
        return kTokenAbsent;
    }
}

int CardConnection::Connect(const std::string& reader) {
    Disconnect();
    DWORD active = 0;
    LONG rv = api_->Connect(context, reader.c_str(), static_cast<DWORD>(shareMode), SCARD_PROTOCOL_T1, &card, &active);
    if (rv != SCARD_S_SUCCESS) card = 0;
    return MapServiceError(rv);
}

int CardConnection::Reconnect(bool exclusive) {
    shareMode = exclusive ? kShareExclusive : kShareShared;
    DWORD active = 0;
    LONG rv = api_->Reconnect(card, static_cast<DWORD>(shareMode), SCARD_PROTOCOL_T1, SCARD_RESET_CARD, &active);
    if (rv == SCARD_S_SUCCESS && depth > 0) {
        api_->EndTransaction(card, SCARD_LEAVE_CARD);
        api_->BeginTransaction(card);
    }
    return MapServiceError(rv);
}

int CardConnection::BeginTransaction() {
    if (depth > 0) {
        ++depth;
        return kTokenOk;
    }
    if (shareMode == kShareExclusive) return kTokenOk;  // exclusive access needs none
    LONG rv = api_->BeginTransaction(card);
    if (rv == SCARD_W_RESET_CARD) {
        Reconnect(false);
        rv = api_->BeginTransaction(card);
    }
    if (rv != SCARD_S_SUCCESS) return MapServiceError(rv);
    depth = 1;
    firstCommand = true;
    return kTokenOk;
}

int CardConnection::EndTransaction() {
    firstCommand = false;
    if (depth > 1) {
        --depth;
        return kTokenOk;
    }
    if (depth == 1 && shareMode == kShareShared) {
        depth = 0;
        return MapServiceError(api_->EndTransaction(card, SCARD_LEAVE_CARD));
    }
    return kTokenOk;
}

int CardConnection::Transmit(const uint8_t* command, size_t length, uint8_t* reply, size_t* replyLength) {
    for (int resets = 0;; ++resets) {
        if (!card || !context) return kTokenAbsent;
        DWORD received = static_cast<DWORD>(*replyLength);
        LONG rv = api_->Transmit(card, SCARD_PCI_T1, command, static_cast<DWORD>(length), nullptr, reply, &received);
        if (rv == SCARD_W_RESET_CARD) {
            // A reset before anything went through in this transaction lost
            // nothing: send again. Later, the card's state (PINs, channel) is
            // gone and the command fails.
            if (firstCommand && resets < kResetRetries) {
                int result = Reconnect(shareMode == kShareExclusive);
                if (result != kTokenOk) return result;
                continue;
            }
            Reconnect(shareMode == kShareExclusive);
            *replyLength = 0;
            return kTokenAbsent;
        }
        if (rv != SCARD_S_SUCCESS) {
            *replyLength = 0;
            return MapServiceError(rv);
        }
        *replyLength = received;
        firstCommand = false;
        return kTokenOk;
    }
}

int CardConnection::GetAtr(uint8_t atr[14]) {
    if (!card) return kTokenAbsent;
    DWORD length = 14;
    LONG rv = api_->GetAttrib(card, SCARD_ATTR_ATR_STRING, atr, &length);
    return rv == SCARD_S_SUCCESS ? kTokenOk : kTokenAbsent;
}

int CardConnection::ConnectFromReader(int index, bool exclusive) {
    transportHook = nullptr;
    hookUser = nullptr;
    for (int i = index;; ++i) {
        int result = ConnectByIndex(i, exclusive);
        if (result != kTokenOk) return result;
        if (SelectApplet() == kTokenOk) return kTokenOk;
    }
}

int CardConnection::FindToken(int kindFilter, const TokenId* id, bool exclusive) {
    if (id && *id == appletId && SelectApplet() == kTokenOk)
        return KindMatches(GetKindCode(), kindFilter) ? kTokenOk : kTokenAbsent;
    for (int i = 0;; ++i) {
        if (ConnectFromReader(i, exclusive) != kTokenOk) {
            // The search ends on whatever card it looked at last: no command
            // meant for the token sought may reach that one.
            Disconnect();
            return kTokenAbsent;
        }
        if (KindMatches(GetKindCode(), kindFilter) && (!id || *id == appletId)) return kTokenOk;
    }
}

void CardConnection::Disconnect() {
    StopKeepAlive();
    if (card) api_->Disconnect(card, SCARD_LEAVE_CARD);
    card = 0;
    depth = 0;
    appletId = TokenId{};
    storedId = TokenId{};
    CloseSecureChannel();
}

void CardConnection::Release() {
    StopKeepAlive();
    if (card) api_->Disconnect(card, SCARD_LEAVE_CARD);
    card = 0;
    depth = 0;
    if (context) api_->ReleaseContext(context);
    context = 0;
}

void CardConnection::StartKeepAlive() {
    StopKeepAlive();
    if (card) keepAlive_ = std::make_unique<CardKeepAlive>(*api_, card);
}

void CardConnection::StopKeepAlive() {
    keepAlive_.reset();  // stops and joins
}

CardTransaction::CardTransaction(CardConnection& card, bool open, CardConnection* partner, int mode)
    : card_(card), partner_(partner) {
    card_.BeginTransaction();
    if (partner_) partner_->BeginTransaction();
    if (open) {
        if (mode != 5 && partner_) card_.CloseSecureChannel();  // opened anew for this partner
        if (card_.channel == kChannelNone) {
            if (partner_) partner_->OpenSecureChannel(nullptr, 5);
            card_.OpenSecureChannel(partner_, mode);
            opened_ = true;
        }
    }
}

CardTransaction::~CardTransaction() {
    card_.EndTransaction();
    if (partner_) partner_->EndTransaction();
    if (opened_) {
        card_.CloseSecureChannel();
        if (partner_) partner_->CloseSecureChannel();
    }
}

}  // namespace Varnock

/*
 * Simulates a PC/SC service in memory and offers it through a table of plain functions. A call
 * enters a static function of Table, which looks up the service in its slot and forwards to the
 * method of that service; the method takes the lock, checks the handle and acts on the reader and
 * its simulated card. Handles remember the reader's name and its insertion count, which is how
 * removals and swaps are noticed later. Tests change readers and set faults through the same lock,
 * and a fault takes effect when a later call meets it.
 */
#include "testkit/sim_pcsc.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "testkit/reply_capture.h"

namespace Testkit {

namespace {

// The services of the process, each behind a table of its own.
constexpr size_t kServices = 4;
// A null entry is a free slot. A constructor claims one and the destructor gives it back.
std::atomic<SimPcsc*> g_services[kServices];

// A table's entries: pcsc-lite's signatures, forwarded to service N.
template <size_t N>
struct Table {
    // The table's function pointers carry no object, so the slot number is compiled into each
    // function as N. A table whose service is gone answers SCARD_E_NO_SERVICE instead of reaching
    // a dead object.
    static LONG Establish(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT context) {
        SimPcsc* s = g_services[N].load();
        return s ? s->EstablishContext(context) : SCARD_E_NO_SERVICE;
    }
    static LONG Release(SCARDCONTEXT context) {
        SimPcsc* s = g_services[N].load();
        return s ? s->ReleaseContext(context) : SCARD_E_NO_SERVICE;
    }
    static LONG List(SCARDCONTEXT context, LPCSTR, LPSTR readers, LPDWORD length) {
        SimPcsc* s = g_services[N].load();
        return s ? s->ListReaders(context, readers, length) : SCARD_E_NO_SERVICE;
    }
    static LONG Connect(SCARDCONTEXT context, LPCSTR reader, DWORD share, DWORD, LPSCARDHANDLE card,
                        LPDWORD active) {
        SimPcsc* s = g_services[N].load();
        if (!s) return SCARD_E_NO_SERVICE;
        const LONG rv = s->Connect(context, reader, share, card, active);
        // Only a successful connect has written *card, so the capture waits for the result.
        if (rv == SCARD_S_SUCCESS) CaptureCardConnect(*card);
        return rv;
    }
    static LONG Reconnect(SCARDHANDLE card, DWORD share, DWORD, DWORD initialization, LPDWORD active) {
        SimPcsc* s = g_services[N].load();
        return s ? s->Reconnect(card, share, initialization, active) : SCARD_E_NO_SERVICE;
    }
    static LONG Disconnect(SCARDHANDLE card, DWORD) {
        SimPcsc* s = g_services[N].load();
        return s ? s->Disconnect(card) : SCARD_E_NO_SERVICE;
    }
    static LONG Begin(SCARDHANDLE card) {
        SimPcsc* s = g_services[N].load();
        return s ? s->BeginTransaction(card) : SCARD_E_NO_SERVICE;
    }
    static LONG End(SCARDHANDLE card, DWORD) {
        SimPcsc* s = g_services[N].load();
        return s ? s->EndTransaction(card) : SCARD_E_NO_SERVICE;
    }
    static LONG Transmit(SCARDHANDLE card, const SCARD_IO_REQUEST*, LPCBYTE command, DWORD length,
                         SCARD_IO_REQUEST*, LPBYTE reply, LPDWORD replyLength) {
        SimPcsc* s = g_services[N].load();
        if (!s) return SCARD_E_NO_SERVICE;
        const LONG rv = s->Transmit(card, command, length, reply, replyLength);
        // On success *replyLength is the answer's true length rather than the buffer's size. The
        // capture runs after Transmit has released the service's lock.
        if (rv == SCARD_S_SUCCESS) CaptureCardReply(card, reply, *replyLength);
        return rv;
    }
    static LONG Status(SCARDHANDLE card, LPSTR, LPDWORD, LPDWORD state, LPDWORD, LPBYTE atr, LPDWORD atrLength) {
        SimPcsc* s = g_services[N].load();
        return s ? s->Status(card, state, atr, atrLength) : SCARD_E_NO_SERVICE;
    }
    static LONG GetAttrib(SCARDHANDLE card, DWORD attribute, LPBYTE value, LPDWORD length) {
        SimPcsc* s = g_services[N].load();
        return s ? s->GetAttrib(card, attribute, value, length) : SCARD_E_NO_SERVICE;
    }
    static LONG StatusChange(SCARDCONTEXT context, DWORD, SCARD_READERSTATE* states, DWORD count) {
        SimPcsc* s = g_services[N].load();
        return s ? s->GetStatusChange(context, states, count) : SCARD_E_NO_SERVICE;
    }
    // The entries are matched to the fields of PcscApi by position, so their order here must
    // follow the struct.
    static constexpr Varnock::PcscApi kApi{Establish, Release, List,      Connect,   Reconnect, Disconnect,
                                           Begin,     End,     Transmit, Status,    GetAttrib, StatusChange};
};

// Expands the slot numbers into one table each: with 4 services, N is 0, 1, 2, 3 and the array
// holds the addresses of Table<0>::kApi to Table<3>::kApi.
template <size_t... N>
constexpr std::array<const Varnock::PcscApi*, kServices> MakeTables(std::index_sequence<N...>) {
    return {&Table<N>::kApi...};
}
constexpr std::array<const Varnock::PcscApi*, kServices> kTables = MakeTables(std::make_index_sequence<kServices>{});

// The pseudo reader name by which PC/SC clients wait for readers to come and go; GetStatusChange
// handles it apart from the real readers.
const char kPnpReader[] = "\\\\?PnP?\\Notification";

}  // namespace

SimPcsc::SimPcsc(Place place) {
    for (slot_ = 0; slot_ < kServices; ++slot_) {
        // Set anew for each slot, because a failed exchange overwrites it with the pointer it
        // found. The exchange is atomic, so two services made on different threads cannot claim
        // the same slot.
        SimPcsc* none = nullptr;
        if (g_services[slot_].compare_exchange_strong(none, this)) break;
    }
    if (slot_ == kServices) {
        std::fprintf(stderr, "more than %zu simulated smart-card services at once\n", kServices);
        std::abort();
    }
    if (place == Place::kDefault) {
        isDefault_ = true;
        previous_ = Varnock::SetDefaultPcsc(&Api());
    }
}

SimPcsc::~SimPcsc() {
    // Puts back the default that was found at construction, so services made as default should be
    // destroyed in the reverse order of their making.
    if (isDefault_) Varnock::SetDefaultPcsc(previous_);
    g_services[slot_] = nullptr;
}

const Varnock::PcscApi& SimPcsc::Api() const {
    return *kTables[slot_];
}

void SimPcsc::AsDefaultWhile(const std::function<void()>& make) const {
    const Varnock::PcscApi* before = Varnock::SetDefaultPcsc(&Api());
    make();
    Varnock::SetDefaultPcsc(before);
}

int SimPcsc::AddReader(const std::string& name, TokenSimulator* card) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The insertion count starts at 1 even without a card. The returned index is the position in
    // the list.
    readers_.push_back(Reader{name, card, 1});
    ++readerChanges_;
    return static_cast<int>(readers_.size()) - 1;
}

void SimPcsc::InsertCard(int reader, TokenSimulator* card) {
    std::lock_guard<std::mutex> hold(mutex_);
    Reader& r = readers_.at(static_cast<size_t>(reader));
    r.card = card;
    // Raising the count cuts off handles made on the card before, even if the same simulator is
    // put back in.
    ++r.insertions;
    if (card) card->Reset();
}

void SimPcsc::RemoveCard(int reader) {
    std::lock_guard<std::mutex> hold(mutex_);
    Reader& r = readers_.at(static_cast<size_t>(reader));
    r.card = nullptr;
    ++r.insertions;
    // The owner's handle can no longer end its transaction, since Check refuses it, so the claim
    // is dropped here.
    r.transactionOwner = 0;
}

void SimPcsc::RemoveReader(int reader) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Readers after this one move down by one index. Handles are tied to a reader by name, so
    // those on the others go on working and those on this one get SCARD_E_READER_UNAVAILABLE.
    readers_.erase(readers_.begin() + reader);
    ++readerChanges_;
}

void SimPcsc::FaultAtTransmit(int reader, int n, TransmitFault fault) {
    std::lock_guard<std::mutex> hold(mutex_);
    Reader& r = readers_.at(static_cast<size_t>(reader));
    r.faultCountdown = n;
    r.fault = fault;
}

void SimPcsc::SetBusy(int reader, bool busy) {
    std::lock_guard<std::mutex> hold(mutex_);
    readers_.at(static_cast<size_t>(reader)).busy = busy;
}

void SimPcsc::StopService(int count, LONG error) {
    std::lock_guard<std::mutex> hold(mutex_);
    stopCount_ = count;
    stopError_ = error;
}

void SimPcsc::FailTransmit(int reader, LONG error) {
    std::lock_guard<std::mutex> hold(mutex_);
    readers_.at(static_cast<size_t>(reader)).transmitError = error;
}

int SimPcsc::TransactionsBegun() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return transactionsBegun_;
}

int SimPcsc::TransactionsEnded() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return transactionsEnded_;
}

int SimPcsc::Reconnects() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return reconnects_;
}

int SimPcsc::StatusQueries() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return statusQueries_;
}

int SimPcsc::Transmissions(int reader) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return readers_.at(static_cast<size_t>(reader)).transmissions;
}

int SimPcsc::OpenContexts() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(contexts_.size());
}

int SimPcsc::OpenHandles() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(handles_.size());
}

// The pointer leads into the vector, so it holds only under the lock and until the reader list
// changes. Of two readers with the same name the first is found.
SimPcsc::Reader* SimPcsc::FindReader(const std::string& name) {
    for (Reader& r : readers_)
        if (r.name == name) return &r;
    return nullptr;
}

// The caller must hold the lock. A handle made at insertion count 1 stays refused after a removal
// (2) and a new insertion (3), because the count never returns to 1. Both pointers are usable only
// when the result is SCARD_S_SUCCESS.
LONG SimPcsc::Check(SCARDHANDLE card, Handle*& handle, Reader*& reader) {
    auto it = handles_.find(card);
    if (it == handles_.end()) return SCARD_E_INVALID_HANDLE;
    handle = &it->second;
    reader = FindReader(handle->reader);
    if (!reader) return SCARD_E_READER_UNAVAILABLE;
    if (!reader->card || reader->insertions != handle->insertion) return SCARD_W_REMOVED_CARD;
    return SCARD_S_SUCCESS;
}

// The reader must hold a card, and the caller must hold the lock. The mark goes to the handles of
// this reader without exception, the caller's own included; Reconnect clears it for one handle at
// a time.
void SimPcsc::ResetCardLocked(Reader& reader) {
    reader.card->Reset();
    reader.transactionOwner = 0;
    for (auto& [id, handle] : handles_)
        if (handle.reader == reader.name) handle.resetPending = true;
}

LONG SimPcsc::EstablishContext(LPSCARDCONTEXT context) {
    std::lock_guard<std::mutex> hold(mutex_);
    *context = static_cast<SCARDCONTEXT>(nextId_++);
    // Contexts and card handles draw on one counter that starts above 0, so their numbers do not
    // overlap and a transaction owner of 0 can mean nobody.
    contexts_[*context] = true;
    return SCARD_S_SUCCESS;
}

LONG SimPcsc::ReleaseContext(SCARDCONTEXT context) {
    std::lock_guard<std::mutex> hold(mutex_);
    return contexts_.erase(context) ? SCARD_S_SUCCESS : SCARD_E_INVALID_HANDLE;
}

LONG SimPcsc::ListReaders(SCARDCONTEXT context, LPSTR readers, LPDWORD length) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!contexts_.count(context)) return SCARD_E_INVALID_HANDLE;
    // A stopped service forgets the context as well, so the caller must establish a new one before
    // listing again. With a count of 2, two listings on live contexts fail; one on a forgotten
    // context is refused above and does not use up the count.
    if (stopCount_ > 0) {
        --stopCount_;
        contexts_.erase(context);
        return stopError_;
    }
    if (readers_.empty()) return SCARD_E_NO_READERS_AVAILABLE;
    // Builds the list PC/SC uses, each name ended by a zero and one more zero at the end: readers
    // A and B give "A", 0, "B", 0, 0, which is 5 bytes. A null buffer asks for the length only.
    std::string names;
    for (const Reader& r : readers_) names += r.name + '\0';
    names += '\0';
    if (readers && *length < names.size()) return SCARD_E_INSUFFICIENT_BUFFER;
    if (readers) std::memcpy(readers, names.data(), names.size());
    *length = static_cast<DWORD>(names.size());
    return SCARD_S_SUCCESS;
}

LONG SimPcsc::Connect(SCARDCONTEXT context, LPCSTR name, DWORD share, LPSCARDHANDLE card, LPDWORD active) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!contexts_.count(context)) return SCARD_E_INVALID_HANDLE;
    Reader* reader = FindReader(name);
    if (!reader) return SCARD_E_UNKNOWN_READER;
    if (!reader->card) return SCARD_E_NO_SMARTCARD;
    if (reader->busy) return SCARD_E_SHARING_VIOLATION;
    for (const auto& [id, handle] : handles_) {
        // Handles left over from a pulled card do not block a new connection. Among the current
        // ones, two shared handles may coexist, while an exclusive one on either side refuses the
        // connection.
        if (handle.reader != reader->name || handle.insertion != reader->insertions) continue;
        if (handle.share == SCARD_SHARE_EXCLUSIVE || share == SCARD_SHARE_EXCLUSIVE) return SCARD_E_SHARING_VIOLATION;
    }
    *card = static_cast<SCARDHANDLE>(nextId_++);
    handles_[*card] = Handle{reader->name, share, reader->insertions, false};
    if (active) *active = SCARD_PROTOCOL_T1;
    return SCARD_S_SUCCESS;
}

LONG SimPcsc::Reconnect(SCARDHANDLE card, DWORD share, DWORD initialization, LPDWORD active) {
    std::lock_guard<std::mutex> hold(mutex_);
    Handle* handle;
    Reader* reader;
    // A removed card fails here, so after a swap the caller has to connect anew; reconnecting
    // helps only after a reset.
    LONG rv = Check(card, handle, reader);
    if (rv != SCARD_S_SUCCESS) return rv;
    if (reader->busy) return SCARD_E_SHARING_VIOLATION;
    ++reconnects_;
    handle->share = share;
    // The reset marks this handle too, so its mark must be cleared afterwards. The other handles
    // on the reader keep theirs and see SCARD_W_RESET_CARD on their next transaction or
    // transmission.
    if (initialization == SCARD_RESET_CARD || initialization == SCARD_UNPOWER_CARD) ResetCardLocked(*reader);
    handle->resetPending = false;
    if (active) *active = SCARD_PROTOCOL_T1;
    return SCARD_S_SUCCESS;
}

LONG SimPcsc::Disconnect(SCARDHANDLE card) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Looks the handle up directly rather than through Check, so it can be closed even when its
    // card or reader is gone.
    auto it = handles_.find(card);
    if (it == handles_.end()) return SCARD_E_INVALID_HANDLE;
    // An open transaction is released without counting as ended, so a test can tell it from one
    // closed by EndTransaction.
    if (Reader* reader = FindReader(it->second.reader); reader && reader->transactionOwner == card)
        reader->transactionOwner = 0;
    handles_.erase(it);
    return SCARD_S_SUCCESS;
}

LONG SimPcsc::BeginTransaction(SCARDHANDLE card) {
    std::lock_guard<std::mutex> hold(mutex_);
    Handle* handle;
    Reader* reader;
    LONG rv = Check(card, handle, reader);
    if (rv != SCARD_S_SUCCESS) return rv;
    if (handle->resetPending) return SCARD_W_RESET_CARD;
    // Answers at once where another handle owns the card, instead of waiting for it. The owner
    // itself may begin again, which is counted, but a single end releases the card.
    if (reader->busy || (reader->transactionOwner && reader->transactionOwner != card))
        return SCARD_E_SHARING_VIOLATION;
    reader->transactionOwner = card;
    ++transactionsBegun_;
    return SCARD_S_SUCCESS;
}

LONG SimPcsc::EndTransaction(SCARDHANDLE card) {
    std::lock_guard<std::mutex> hold(mutex_);
    Handle* handle;
    Reader* reader;
    LONG rv = Check(card, handle, reader);
    if (rv != SCARD_S_SUCCESS) return rv;
    // A card reset clears the owner, so ending a transaction that a reset broke off gives this
    // error too.
    if (reader->transactionOwner != card) return SCARD_E_NOT_TRANSACTED;
    reader->transactionOwner = 0;
    ++transactionsEnded_;
    return SCARD_S_SUCCESS;
}

void SimPcsc::OnTransmit(std::function<void()> hook) {
    std::lock_guard<std::mutex> hold(mutex_);
    transmitHook_ = std::move(hook);
}

LONG SimPcsc::Transmit(SCARDHANDLE card, LPCBYTE command, DWORD length, LPBYTE reply, LPDWORD replyLength) {
    // The hook is copied under the lock and run without it: the mutex is not recursive, so a hook
    // that calls back into this service would otherwise deadlock. The state is checked only
    // afterwards, so whatever the hook changes, such as pulling the card, applies to this very
    // transmission.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        hook = transmitHook_;
    }
    if (hook) hook();
    std::lock_guard<std::mutex> hold(mutex_);
    Handle* handle;
    Reader* reader;
    LONG rv = Check(card, handle, reader);
    if (rv != SCARD_S_SUCCESS) return rv;
    bool replyLost = false;
    // Counts transmissions whose handle passed Check, including ones refused further down. With n
    // = 3 the first two leave 2 and 1 and go on, and the third reaches 0 and meets the fault; the
    // countdown then stays at 0, so the fault strikes once.
    if (reader->faultCountdown > 0 && --reader->faultCountdown == 0) {
        switch (reader->fault) {
            // Does the work of RemoveCard in place, as that method would take the lock a second
            // time.
            case TransmitFault::kPull:
                reader->card = nullptr;
                ++reader->insertions;
                reader->transactionOwner = 0;
                return SCARD_W_REMOVED_CARD;
            case TransmitFault::kReset:
                // Marks this handle as well, so the check below answers SCARD_W_RESET_CARD and the
                // command does not reach the card.
                ResetCardLocked(*reader);
                break;
            case TransmitFault::kLostBefore:
                return SCARD_E_COMM_DATA_LOST;
            case TransmitFault::kLostAfter:
                // Only noted here, because the card must still carry the command out before the
                // reply is dropped.
                replyLost = true;
                break;
        }
    }
    if (handle->resetPending) return SCARD_W_RESET_CARD;
    if (reader->transmitError) return reader->transmitError;
    if (reader->busy || (reader->transactionOwner && reader->transactionOwner != card))
        return SCARD_E_SHARING_VIOLATION;
    // Counted just before the card gets the command, so refused transmissions are left out while
    // one with a lost reply is included.
    ++reader->transmissions;
    Bytes answer = reader->card->Process(command, length);
    // The card's state has already moved on at this point, so a caller that repeats the command
    // makes the card run it twice.
    if (replyLost) return SCARD_E_COMM_DATA_LOST;
    if (answer.empty()) return SCARD_F_COMM_ERROR;  // a command the card dropped
    if (answer.size() > *replyLength) return SCARD_E_INSUFFICIENT_BUFFER;
    std::memcpy(reply, answer.data(), answer.size());
    *replyLength = static_cast<DWORD>(answer.size());
    return SCARD_S_SUCCESS;
}

LONG SimPcsc::Status(SCARDHANDLE card, LPDWORD state, LPBYTE atr, LPDWORD atrLength) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Counted before the handle is checked, so failed queries count too.
    ++statusQueries_;
    Handle* handle;
    Reader* reader;
    LONG rv = Check(card, handle, reader);
    if (rv != SCARD_S_SUCCESS) return rv;
    if (state) *state = SCARD_SPECIFIC;
    if (atrLength) {
        Bytes value = reader->card->Atr();
        // The length is reported even when the buffer is missing or too small. In that case
        // nothing is copied and the call still succeeds, unlike GetAttrib, which refuses a short
        // buffer.
        if (atr && *atrLength >= value.size()) std::memcpy(atr, value.data(), value.size());
        *atrLength = static_cast<DWORD>(value.size());
    }
    return SCARD_S_SUCCESS;
}

LONG SimPcsc::GetAttrib(SCARDHANDLE card, DWORD attribute, LPBYTE value, LPDWORD length) {
    std::lock_guard<std::mutex> hold(mutex_);
    Handle* handle;
    Reader* reader;
    LONG rv = Check(card, handle, reader);
    if (rv != SCARD_S_SUCCESS) return rv;
    if (attribute != SCARD_ATTR_ATR_STRING) return SCARD_E_UNSUPPORTED_FEATURE;
    Bytes atr = reader->card->Atr();
    // A null value asks for the length only, and a short buffer leaves *length unchanged.
    if (value && *length < atr.size()) return SCARD_E_INSUFFICIENT_BUFFER;
    if (value) std::memcpy(value, atr.data(), atr.size());
    *length = static_cast<DWORD>(atr.size());
    return SCARD_S_SUCCESS;
}

LONG SimPcsc::GetStatusChange(SCARDCONTEXT context, SCARD_READERSTATE* states, DWORD count) {
    // Answers at once: a change is reported, or the wait "times out".
    std::lock_guard<std::mutex> hold(mutex_);
    if (!contexts_.count(context)) return SCARD_E_INVALID_HANDLE;
    bool changed = false;
    for (DWORD i = 0; i < count; ++i) {
        SCARD_READERSTATE& s = states[i];
        DWORD now;
        if (!s.szReader) return SCARD_E_INVALID_PARAMETER;
        if (std::strcmp(s.szReader, kPnpReader) == 0) {
            // The upper 16 bits hold a count of readers added and removed, so adding one and
            // removing another shows as a change although the number of readers is the same.
            now = static_cast<DWORD>(readerChanges_) << 16;
        } else if (Reader* reader = FindReader(s.szReader)) {
            // The insertion count goes into the upper 16 bits beside the state: a card at count 3
            // gives 0x00030020. Swapping it between two polls leaves the card present but gives
            // 0x00050020, so the swap is still seen.
            now = (reader->card ? SCARD_STATE_PRESENT : SCARD_STATE_EMPTY) |
                  (static_cast<DWORD>(reader->insertions) << 16);
        } else {
            now = SCARD_STATE_UNKNOWN;
        }
        // Callers usually pass back the last event state as the current one, with the changed bit
        // still set; left in, it would make each poll look like a change.
        const DWORD current = s.dwCurrentState & ~SCARD_STATE_CHANGED;
        s.dwEventState = now;
        if (current != now) {
            s.dwEventState |= SCARD_STATE_CHANGED;
            changed = true;
        }
    }
    return changed ? SCARD_S_SUCCESS : SCARD_E_TIMEOUT;
}

}  // namespace Testkit

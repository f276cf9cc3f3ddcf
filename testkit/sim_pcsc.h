// A simulated smart-card service behind the card layer's PC/SC table: readers
// that hold token simulators (or nothing), contexts and card handles with the
// service's share modes, transactions, resets and removal, and faults of the
// service itself. Each has a table of its own; the default table of new
// connections is the last one made in place (a test's machine), while a
// service apart stands for another computer in the same process: its handles
// are made with AsDefaultWhile and keep its table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/token_sim.h"
#include "token/card/pcsc.h"

namespace Testkit {

class SimPcsc {
public:
    enum class Place { kDefault, kApart };

    explicit SimPcsc(Place place = Place::kDefault);
    ~SimPcsc();
    SimPcsc(const SimPcsc&) = delete;
    SimPcsc& operator=(const SimPcsc&) = delete;

    // This service's table.
    const Varnock::PcscApi& Api() const;
    // Runs `make` with this service as the default table, for what keeps the
    // table it was made with (a token handle); then puts the default back.
    // Nothing else may make connections meanwhile.
    void AsDefaultWhile(const std::function<void()>& make) const;

    // Readers, in the order the service lists them; the card may be null.
    int AddReader(const std::string& name, TokenSimulator* card = nullptr);
    void InsertCard(int reader, TokenSimulator* card);
    // The card is pulled out: every handle on the reader sees it removed.
    void RemoveCard(int reader);
    void RemoveReader(int reader);

    // --- Faults ---------------------------------------------------------
    // What meets one transmission: the card pulled out before it, the card
    // reset by another process before it, the command lost on its way (the
    // card never sees it), or the reply lost on its way back (the card
    // carried the command out). A lost command or reply answers
    // SCARD_E_COMM_DATA_LOST, as a USB hiccup does.
    enum class TransmitFault { kPull, kReset, kLostBefore, kLostAfter };
    // The n-th transmission from now on that reader (1: the next one) meets
    // the fault; 0 disarms.
    void FaultAtTransmit(int reader, int n, TransmitFault fault);
    // Another process resets the card just before the n-th transmission
    // from now on that reader (1: the next one).
    void ResetAtTransmit(int reader, int n) { FaultAtTransmit(reader, n, TransmitFault::kReset); }
    // Another process holds the card: connecting and transactions are refused.
    void SetBusy(int reader, bool busy);
    // The next `count` reader listings find the service gone, with `error`
    // (stopped, or pcsc-lite's "no service").
    void StopService(int count, LONG error = SCARD_E_SERVICE_STOPPED);
    // Transmission fails with the error (0: no fault).
    void FailTransmit(int reader, LONG error);

    // Runs `hook` at the start of every transmission, on the caller's thread
    // and outside the service's lock, until replaced (null: none). A test
    // holds a token read there, or looks at what the program shows then.
    void OnTransmit(std::function<void()> hook);

    // --- Inspection -----------------------------------------------------
    int TransactionsBegun() const;
    int TransactionsEnded() const;
    int Reconnects() const;
    int StatusQueries() const;
    // Transmissions that reached the card in the reader, over its life.
    int Transmissions(int reader) const;
    int OpenContexts() const;
    int OpenHandles() const;

    // Entry points of the table.
    LONG EstablishContext(LPSCARDCONTEXT context);
    LONG ReleaseContext(SCARDCONTEXT context);
    LONG ListReaders(SCARDCONTEXT context, LPSTR readers, LPDWORD length);
    LONG Connect(SCARDCONTEXT context, LPCSTR reader, DWORD share, LPSCARDHANDLE card, LPDWORD active);
    LONG Reconnect(SCARDHANDLE card, DWORD share, DWORD initialization, LPDWORD active);
    LONG Disconnect(SCARDHANDLE card);
    LONG BeginTransaction(SCARDHANDLE card);
    LONG EndTransaction(SCARDHANDLE card);
    LONG Transmit(SCARDHANDLE card, LPCBYTE command, DWORD length, LPBYTE reply, LPDWORD replyLength);
    LONG Status(SCARDHANDLE card, LPDWORD state, LPBYTE atr, LPDWORD atrLength);
    LONG GetAttrib(SCARDHANDLE card, DWORD attribute, LPBYTE value, LPDWORD length);
    LONG GetStatusChange(SCARDCONTEXT context, SCARD_READERSTATE* states, DWORD count);

private:
    struct Reader {
        std::string name;
        TokenSimulator* card = nullptr;
        int insertions = 0;  // raised on every insertion and removal
        bool busy = false;
        int faultCountdown = 0;
        TransmitFault fault = TransmitFault::kReset;
        int transmissions = 0;
        LONG transmitError = 0;
        SCARDHANDLE transactionOwner = 0;
    };
    struct Handle {
        std::string reader;
        DWORD share = 0;
        int insertion = 0;  // the reader's insertion the handle was made on
        bool resetPending = false;  // the card was reset since this handle last looked
    };

    Reader* FindReader(const std::string& name);
    // The handle's reader with its card still there, or the error to answer.
    LONG Check(SCARDHANDLE card, Handle*& handle, Reader*& reader);
    void ResetCardLocked(Reader& reader);

    mutable std::mutex mutex_;
    size_t slot_ = 0;
    bool isDefault_ = false;
    const Varnock::PcscApi* previous_ = nullptr;
    std::vector<Reader> readers_;
    std::map<SCARDCONTEXT, bool> contexts_;
    std::map<SCARDHANDLE, Handle> handles_;
    uintptr_t nextId_ = 0x1000;
    int stopCount_ = 0;
    LONG stopError_ = SCARD_E_SERVICE_STOPPED;
    int readerChanges_ = 0;
    int transactionsBegun_ = 0;
    int transactionsEnded_ = 0;
    int reconnects_ = 0;
    int statusQueries_ = 0;
    std::function<void()> transmitHook_;
};

}  // namespace Testkit

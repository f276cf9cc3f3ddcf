// Scopes of a Master operation: a transaction held on the Master for a
// scope, and the secure channel of the target relayed through the Master in
// one of the Master modes. Both put back what they found.
#pragma once

#include "token/card/card_connection.h"

namespace Varnock {

class CardTransactionScope {
public:
    explicit CardTransactionScope(CardConnection& card) : card_(card) { card_.BeginTransaction(); }
    ~CardTransactionScope() { card_.EndTransaction(); }
    CardTransactionScope(const CardTransactionScope&) = delete;
    CardTransactionScope& operator=(const CardTransactionScope&) = delete;

private:
    CardConnection& card_;
};

// Opens the target's channel through the Master (whose own channel is direct)
// for a scope. The target's earlier channel comes back at the end, and the
// Master's channel is closed only if this scope opened it.
class MasterChannel {
public:
    MasterChannel(CardConnection& target, CardConnection& master, int mode);
    ~MasterChannel();
    MasterChannel(const MasterChannel&) = delete;
    MasterChannel& operator=(const MasterChannel&) = delete;

    // 0, or 15 unless the target's channel is relayed and the Master's direct.
    int Result() const;

private:
    CardConnection& target_;
    CardConnection& master_;
    CardTransactionScope targetHold_;
    CardTransactionScope masterHold_;
    int savedChannel_;
    CardConnection* savedPartner_;
    bool openedMaster_ = false;
};

// The Master's keep-alive for the length of one operation: stopped and
// joined when the scope ends.
class KeepAliveScope {
public:
    explicit KeepAliveScope(CardConnection& card) : card_(card) { card_.StartKeepAlive(); }
    ~KeepAliveScope() { card_.StopKeepAlive(); }
    KeepAliveScope(const KeepAliveScope&) = delete;
    KeepAliveScope& operator=(const KeepAliveScope&) = delete;

private:
    CardConnection& card_;
};

}  // namespace Varnock

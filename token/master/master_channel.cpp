/*
 * Relays a target card's secure channel through a Master for one scope. The constructor closes the
 * target's channel, gives the Master a direct one if it has none, and opens the relayed one; the
 * destructor puts the earlier state back. Opening reports no error itself, so callers check
 * Result() first.
 */
#include "token/master/master_channel.h"

namespace Varnock {

namespace {

constexpr int kModeSession = 5;

}  // namespace

MasterChannel::MasterChannel(CardConnection& target, CardConnection& master, int mode)
    : target_(target),
      master_(master),
      targetHold_(target),
      masterHold_(master),
      savedChannel_(target.channel),
      savedPartner_(target.partner) {
    target_.CloseSecureChannel();
    if (master_.channel == kChannelNone) {
        openedMaster_ = true;
        master_.OpenSecureChannel(nullptr, kModeSession);
    }
    target_.OpenSecureChannel(&master_, mode);
}

MasterChannel::~MasterChannel() {
    // Both transactions are members and end after this body, so closing and restoring still happen
    // while the two cards are held.
    target_.CloseSecureChannel();
    // A direct channel's key stays in the record, so the session goes on.
    target_.channel = savedChannel_;
    target_.partner = savedPartner_;
    if (openedMaster_) master_.CloseSecureChannel();
}

int MasterChannel::Result() const {
    return target_.channel == kChannelRelayed && master_.channel == kChannelDirect ? kTokenOk
                                                                                   : kTokenNoChannel;
}

}  // namespace Varnock

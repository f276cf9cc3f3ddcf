// Paging through the entries of a vault list (command 44) or a Master's
// managed members (command 49): the reply is kept by the pager and each call
// takes one entry, from its tag 20 to the next 20 or the end.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "token/card/tlv.h"
#include "vault/items/vault_item.h"

namespace Varnock {

inline constexpr uint8_t kCommandVaultList = 0x44;
inline constexpr uint8_t kCommandManagedMembers = 0x49;

class ItemPager {
public:
    // Takes the reply of `command`. 87 when it holds no such object; 0
    // otherwise (an empty list then ends at the first Next).
    int Open(std::vector<uint8_t> reply, uint8_t command);
    bool Opened() const { return opened_; }
    // 0 with the next entry, 2 at the end.
    int NextVaultEntry(VaultListEntry& entry);
    // 0 with the next entry, 2 at the end, 87 for an identifier that is
    // neither 5 nor 6 bytes long.
    int NextMemberEntry(MemberEntry& entry);

private:
    // Passes the entry's elements up to the next 20 (or the end) to `take`.
    void TakeEntry(const std::function<void(const TlvReader&)>& take);

    std::vector<uint8_t> reply_;
    TlvReader reader_;
    bool opened_ = false;
    bool on_entry_ = false;  // the reader stands on an entry's 20
};

}  // namespace Varnock

/*
 * Walks the entries of a list reply one call at a time. Open stores the reply and places the
 * reader on the first entry's tag 20; each Next call reads that element's value, then lets
 * TakeEntry hand over the elements behind it until the following 20. `on_entry_` carries the
 * position between calls, and while it is false the Next methods report the end, which is also
 * their answer before Open.
 */
#include "vault/items/item_pager.h"

#include <algorithm>
#include <functional>

#include "vault/status.h"

namespace Varnock {
namespace {

constexpr uint32_t kEntryTag = 0x20;

bool NonZero(const TlvReader& reader) {
    return reader.GetInteger() != 0;
}

}  // namespace

int ItemPager::Open(std::vector<uint8_t> reply, uint8_t command) {
    reply_ = std::move(reply);
    opened_ = true;
    on_entry_ = false;
    // The reader is built over the member after the move, because the parameter can no longer be
    // relied on to hold the bytes.
    reader_ = TlvReader(reply_, false);
    if (!reader_.Find(command) || !reader_.Enter()) return kErrorInvalidParameter;
    on_entry_ = reader_.Find(kEntryTag);
    return 0;
}

void ItemPager::TakeEntry(const std::function<void(const TlvReader&)>& take) {
    // Cleared first, so running out of elements leaves no current entry. When a 20 is met the
    // reader stays on it, because the next call still has to read its value.
    on_entry_ = false;
    while (reader_.Next()) {
        if (reader_.Tag() == kEntryTag) {
            on_entry_ = true;
            return;
        }
        take(reader_);
    }
}

int ItemPager::NextVaultEntry(VaultListEntry& entry) {
    entry = VaultListEntry{};
    if (!on_entry_) return kErrorFileNotFound;
    // The number has to be read before TakeEntry moves the reader off the 20.
    entry.number = reader_.GetInteger();
    TakeEntry([&entry](const TlvReader& reader) {
        switch (reader.Tag()) {
            case 0x21:
                entry.vault_text = reader.GetString();
                break;
            case 0x22:
                entry.name = reader.GetString();
                break;
            case 0x24:
                entry.vault_value = reader.GetInteger();
                break;
            case 0x25:
                entry.kind_code = reader.GetInteger();
                break;
            default:  // 23 and unknown tags are not kept
                break;
        }
    });
    return 0;
}

int ItemPager::NextMemberEntry(MemberEntry& entry) {
    entry = MemberEntry{};
    if (!on_entry_) return kErrorFileNotFound;
    // Cleared before the length check, so an identifier of the wrong length ends the paging: that
    // call returns 87 and the next one returns 2.
    on_entry_ = false;
    const uint8_t* id = reader_.Value();
    if (reader_.ValueLength() == 5) {
        // Five bytes go behind a zero first byte, so 11 22 33 44 55 becomes 00 11 22 33 44 55, the
        // form EncodeSaveItem shortens again.
        std::copy(id, id + 5, entry.id.begin() + 1);
    } else if (reader_.ValueLength() == 6) {
        std::copy(id, id + 6, entry.id.begin());
    } else {
        return kErrorInvalidParameter;
    }
    TakeEntry([&entry](const TlvReader& reader) {
        switch (reader.Tag()) {
            case 0x21:
                entry.name = reader.GetString();
                break;
            case 0x22:
                entry.member_flag = NonZero(reader);
                break;
            case 0x23:
                // A member of another length is skipped and the rest of the entry is still taken.
                if (reader.ValueLength() == 6) {
                    ItemId member{};
                    std::copy(reader.Value(), reader.Value() + 6, member.begin());
                    entry.member_ids.push_back(member);
                }
                break;
            case 0x24:
                entry.member_option = NonZero(reader);
                // Lets a caller tell an option sent as zero from one that was not sent.
                entry.option_present = true;
                break;
            case 0x26:
                entry.member_text_a = reader.GetString();
                break;
            case 0x27:
                entry.member_text_b = reader.GetString();
                break;
            default:
                break;
        }
    });
    return 0;
}

}  // namespace Varnock

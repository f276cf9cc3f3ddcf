/*
 * Reads and writes tag-length-value elements with tags of one or two bytes. TlvReader walks memory
 * that it does not own, which must outlive it: Next or a Find method selects an element, the Get
 * methods read its value, and Enter narrows the reader to that value. TlvBuffer keeps free
 * headroom in front of its elements, so that Enclose can put a header before what is already
 * written. Release hands the bytes over and empties the buffer.
 */
#include "token/card/tlv.h"

#include <algorithm>
#include <cstring>

namespace Varnock {

namespace {

bool AnnouncesSecondByte(uint8_t first) {
    // Five low bits set mean that a second tag byte follows: 7F does so, 53 does not.
    return (first & 0x1F) == 0x1F;
}

}  // namespace

// An empty result is the error sign, since a valid header has at least two bytes.
std::vector<uint8_t> EncodeTlvHeader(uint32_t tag, size_t length) {
    std::vector<uint8_t> header;
    if (tag > 0xFFFF || length > kTlvMaxLength) return header;
    if (tag > 0xFF) {
        // A reader decides the tag's size from its first byte alone, so a tag whose first byte
        // contradicts its size is refused; otherwise the rest would be read out of step.
        if (!AnnouncesSecondByte(static_cast<uint8_t>(tag >> 8))) return header;
        header.push_back(static_cast<uint8_t>(tag >> 8));
        header.push_back(static_cast<uint8_t>(tag));
    } else {
        if (AnnouncesSecondByte(static_cast<uint8_t>(tag))) return header;
        header.push_back(static_cast<uint8_t>(tag));
    }
    if (length < 0x80) {
        header.push_back(static_cast<uint8_t>(length));
        return header;
    }
    // From 128 on, a byte 80 plus the count comes before the length: 200 is written as 81 C8 and
    // 300 as 82 01 2C.
    const int count = length > 0xFFFF ? 3 : length > 0xFF ? 2 : 1;
    header.push_back(static_cast<uint8_t>(0x80 + count));
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) {
        header.push_back(static_cast<uint8_t>(length >> shift));
    }
    return header;
}

bool IsConstructedTag(uint32_t tag, bool pivMode) {
    // Outside PIV mode the value's range decides, so two-byte tags count as primitive here.
    if (!pivMode) return tag >= 0x40 && tag <= 0x7F;
    switch (tag) {
        case 0x61:
        case 0x62:
        case 0x63:
        case 0x64:
        case 0x65:
        case 0x79:
        case 0x7C:
        case 0xAC:
        case 0x7F49:
            return true;
        default:
            return false;
    }
}

// ---- reader ----

TlvReader::TlvReader(const uint8_t* base, size_t length, bool pivMode) : pivMode_(pivMode) {
    Open(base, length);
}

void TlvReader::Open(const uint8_t* base, size_t length) {
    // A null base or a zero length gives the same empty range, on which Next fails.
    base_ = length ? base : nullptr;
    length_ = base ? length : 0;
    depth_ = 0;
    tag_ = 0;
    valueLength_ = 0;
    valueOffset_ = 0;
    position_ = kNoPosition;
}

bool TlvReader::Next() {
    // Cleared first, so after a failed Next the Get methods return zero or nothing instead of the
    // previous element's value.
    tag_ = 0;
    valueLength_ = 0;
    if (length_ == 0 || base_ == nullptr) return false;
    if (position_ == kNoPosition || position_ > length_) position_ = 0;
    // The position stays at the end, so further calls keep failing instead of starting over.
    if (position_ == length_) return false;

    // A header or value that does not fit leaves the position in front of
    // the element: the range then does not read as complete.
    size_t at = position_;
    uint32_t tag = base_[at++];
    if (AnnouncesSecondByte(static_cast<uint8_t>(tag))) {
        if (at == length_) return false;
        tag = (tag << 8) | base_[at++];
    }
    if (at == length_) return false;
    const uint8_t first = base_[at++];
    size_t length = first;
    if (first & 0x80) {
        // A count above three is read as three.
        const int count = std::min(first & 0x7F, 3);
        length = 0;
        if (count == 0 && at == length_) return false;
        for (int i = 0; i < count; ++i) {
            if (at == length_) return false;
            length = (length << 8) | base_[at++];
        }
    }
    // Compared with the bytes left rather than by adding to at, so a large length cannot overflow
    // the check.
    if (length > length_ - at) return false;

    tag_ = tag;
    valueLength_ = length;
    valueOffset_ = at;
    position_ = at + length;
    return true;
}

bool TlvReader::FindNext(uint32_t tag) {
    while (Next()) {
        if (tag_ == tag) return true;
    }
    return false;
}

// Starts from the front each time, so elements may be looked up in any order; FindNext continues
// behind the current one and so reaches repeated tags.
bool TlvReader::Find(uint32_t tag) {
    position_ = kNoPosition;
    return FindNext(tag);
}

bool TlvReader::Enter() {
    if (position_ == kNoPosition || !IsConstructedTag(tag_, pivMode_) || depth_ >= kTlvMaxDepth) {
        return false;
    }
    // Open resets the depth, so the new one is worked out before and stored after. The outer range
    // is not kept, and there is no way back to it.
    const int depth = depth_ + 1;
    Open(base_ + valueOffset_, valueLength_);
    depth_ = depth;
    return true;
}

uint64_t TlvReader::GetInteger() const {
    uint64_t value = 0;
    // Big-endian, so 01 02 gives 258. Of a value longer than eight bytes only the last eight
    // remain.
    for (size_t i = 0; i < valueLength_; ++i) value = (value << 8) | base_[valueOffset_ + i];
    return value;
}

std::string TlvReader::GetString() const {
    if (valueLength_ == 0) return {};
    return std::string(reinterpret_cast<const char*>(base_ + valueOffset_),
                       std::min(valueLength_, kTlvMaxString));
}

void TlvReader::GetBytes(std::vector<uint8_t>& out) const {
    if (valueLength_ == 0) {
        out.clear();
        return;
    }
    out.assign(base_ + valueOffset_, base_ + valueOffset_ + valueLength_);
}

// Walks with separate readers, so this reader keeps its current element. The limit counts the
// levels already entered as well as those of the recursion.
bool TlvReader::IsWellFormed(int depth) const {
    if (depth < 0 || depth + depth_ > kTlvMaxDepth) return false;
    if (length_ == 0) return true;
    TlvReader walk(base_, length_, pivMode_);
    walk.depth_ = depth_;
    while (walk.Next()) {
        if (!IsConstructedTag(walk.tag_, pivMode_)) continue;
        TlvReader inner(walk.base_ + walk.valueOffset_, walk.valueLength_, pivMode_);
        inner.depth_ = depth_;
        if (!inner.IsWellFormed(depth + 1)) return false;
    }
    // Next fails both at the end and at a broken element; only at the end does the position equal
    // the length.
    return walk.position_ == length_;
}

// ---- writer ----

TlvBuffer::TlvBuffer(size_t expectedSize) {
    bytes_.reserve(expectedSize + kHeadroomStep);
    bytes_.resize(kHeadroomStep, 0);
}

void TlvBuffer::AppendBytes(uint32_t tag, const uint8_t* bytes, size_t count) {
    const std::vector<uint8_t> header = EncodeTlvHeader(tag, count);
    // A refused element adds nothing and marks the buffer invalid; elements appended earlier stay.
    if (header.empty()) {
        valid_ = false;
        return;
    }
    bytes_.insert(bytes_.end(), header.begin(), header.end());
    if (count) bytes_.insert(bytes_.end(), bytes, bytes + count);
}

void TlvBuffer::AppendInteger(uint32_t tag, uint64_t value) {
    uint8_t digits[8];
    size_t count = 0;
    // Digits fill the array from its end: 0x5FC1 puts C1 in digits[7] and 5F in digits[6], and the
    // value starts at digits + 6. Zero has no digits and becomes an empty element.
    for (; value != 0; value >>= 8) digits[7 - count++] = static_cast<uint8_t>(value);
    AppendBytes(tag, digits + 8 - count, count);
}

void TlvBuffer::Enclose(uint32_t tag) {
    const std::vector<uint8_t> header = EncodeTlvHeader(tag, Size());
    if (header.empty()) {
        valid_ = false;
        return;
    }
    // Content moves only when the headroom is too small for the header; otherwise the header is
    // simply written into the free bytes in front.
    while (headroom_ < header.size()) {
        bytes_.insert(bytes_.begin(), kHeadroomStep, 0);
        headroom_ += kHeadroomStep;
    }
    headroom_ -= header.size();
    std::memcpy(bytes_.data() + headroom_, header.data(), header.size());
}

void TlvBuffer::DropHeadroom() {
    bytes_.erase(bytes_.begin(), bytes_.begin() + headroom_);
    headroom_ = 0;
}

void TlvBuffer::OpenReader(TlvReader& reader) const {
    // The reader points into this buffer's memory, so appending, enclosing or releasing can leave
    // it dangling.
    reader.Open(Data(), Size());
}

std::vector<uint8_t> TlvBuffer::Release() {
    // The unused headroom must go first, or its bytes would lead the result.
    DropHeadroom();
    std::vector<uint8_t> out;
    out.swap(bytes_);
    return out;
}

}  // namespace Varnock

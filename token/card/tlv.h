// BER-TLV: the writer builds an encoding from the inside out (content first,
// then the enclosing tag and length written in front of it, into headroom);
// the reader walks the elements of one level of a byte range and can step
// into constructed elements. Tags are one or two bytes: a first byte whose low
// five bits are all set announces a second; a third is never read or written.
// Lengths take one byte below 128, else 81, 82 or 83 and that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Varnock {

// Constructed levels a reader accepts below the range it was opened on;
// deeper input is refused (server messages reach the reader).
inline constexpr int kTlvMaxDepth = 32;
// GetString returns at most this many bytes.
inline constexpr size_t kTlvMaxString = 4096;
// Largest length that three length bytes carry.
inline constexpr size_t kTlvMaxLength = 0xFFFFFF;

// The header bytes for the tag and length; empty when the tag cannot be
// encoded (one-byte tag with low five bits all set, two-byte tag whose first
// byte does not announce a second, tag above 0xFFFF) or the length is above
// kTlvMaxLength.
std::vector<uint8_t> EncodeTlvHeader(uint32_t tag, size_t length);

// Whether Enter steps into the tag. PIV mode: 61-65, 79, 7C, AC, 7F49.
// Application mode: every one-byte tag 40-7F.
bool IsConstructedTag(uint32_t tag, bool pivMode);

class TlvReader {
public:
    TlvReader() = default;
    TlvReader(const uint8_t* base, size_t length, bool pivMode = false);
    explicit TlvReader(const std::vector<uint8_t>& bytes, bool pivMode = false)
        : TlvReader(bytes.data(), bytes.size(), pivMode) {}

    // Sets a new range (the bytes must outlive the reader); position reset,
    // mode kept.
    void Open(const uint8_t* base, size_t length);

    // Steps to the next element of the range. False at the end, and when the
    // next header or value does not fit in the range (the position then stays
    // in front of that element, so the range does not read as complete).
    bool Next();
    // Next until an element with the tag is current; false when the range
    // ends first.
    bool FindNext(uint32_t tag);
    // The same from the start of the range.
    bool Find(uint32_t tag);
    // Makes the current constructed element's value the range (position
    // reset). False, with nothing changed, for a primitive element or one
    // more than kTlvMaxDepth levels below where the reader was opened.
    bool Enter();

    // Big-endian number; 0 for an empty value; of a longer value only the
    // last eight bytes count.
    uint64_t GetInteger() const;
    // The value, cut to kTlvMaxString bytes.
    std::string GetString() const;
    void GetBytes(std::vector<uint8_t>& out) const;

    // True when the range parses completely, constructed elements included,
    // no deeper than kTlvMaxDepth levels. Callers pass 0.
    bool IsWellFormed(int depth = 0) const;

    uint32_t Tag() const { return tag_; }
    size_t ValueLength() const { return valueLength_; }
    const uint8_t* Value() const { return valueLength_ ? base_ + valueOffset_ : nullptr; }
    bool PivMode() const { return pivMode_; }
    void SetPivMode(bool pivMode) { pivMode_ = pivMode; }
    // True once an element has been read (and until the range is reset).
    bool Started() const { return position_ != kNoPosition; }
    // Whether the last Next ended exactly at the end of the range.
    bool AtEnd() const { return position_ == length_; }

private:
    static constexpr size_t kNoPosition = static_cast<size_t>(-1);

    const uint8_t* base_ = nullptr;
    size_t length_ = 0;
    bool pivMode_ = false;
    int depth_ = 0;  // levels entered since the reader was opened
    uint32_t tag_ = 0;
    size_t valueLength_ = 0;
    size_t valueOffset_ = 0;
    size_t position_ = kNoPosition;  // behind the current element
};

class TlvBuffer {
public:
    static constexpr size_t kHeadroomStep = 64;

    explicit TlvBuffer(size_t expectedSize = 0);

    // Append one element. A tag or length that cannot be encoded appends
    // nothing and clears Valid().
    void AppendBytes(uint32_t tag, const uint8_t* bytes, size_t count);
    void AppendBytes(uint32_t tag, const std::vector<uint8_t>& bytes) {
        AppendBytes(tag, bytes.data(), bytes.size());
    }
    void AppendString(uint32_t tag, const std::string& text) {
        AppendBytes(tag, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // Big-endian without leading zero bytes; 0 gives an empty value.
    void AppendInteger(uint32_t tag, uint64_t value);
    // Everything appended so far becomes the value of one element with the
    // tag, whose header is written in front of it.
    void Enclose(uint32_t tag);
    // Moves the content to the front, so that Bytes() is exactly the encoding.
    void DropHeadroom();
    // Sets the reader on the content; its mode is left as it was.
    void OpenReader(TlvReader& reader) const;

    const uint8_t* Data() const { return bytes_.data() + headroom_; }
    size_t Size() const { return bytes_.size() - headroom_; }
    size_t Headroom() const { return headroom_; }
    // Headroom followed by the content (only the content after DropHeadroom).
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // The content, moved out; the buffer is left empty.
    std::vector<uint8_t> Release();
    // False once an append or enclose could not be encoded.
    bool Valid() const { return valid_; }

private:
    std::vector<uint8_t> bytes_;
    size_t headroom_ = kHeadroomStep;
    bool valid_ = true;
};

}  // namespace Varnock

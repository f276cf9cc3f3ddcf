// Fuzz target for the BER-TLV reader: server messages, soft-token files and
// card replies all reach it. Besides walking the input with every reader call
// in both modes, it checks that a well-formed input survives re-encoding: the
// writer's form of it is well formed too and re-encodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "token/card/tlv.h"

namespace {

using Varnock::TlvBuffer;
using Varnock::TlvReader;

void Check(bool condition) {
    if (!condition) std::abort();
}

void Walk(TlvReader reader) {
    std::vector<uint8_t> bytes;
    while (reader.Next()) {
        Check(reader.ValueLength() == 0 || reader.Value() != nullptr);
        (void)reader.GetInteger();
        Check(reader.GetString().size() <= Varnock::kTlvMaxString);
        reader.GetBytes(bytes);
        Check(bytes.size() == reader.ValueLength());
        TlvReader inner = reader;
        if (inner.Enter()) Walk(inner);
    }
    if (reader.Find(0x7C)) (void)reader.FindNext(0x7C);
}

// The elements of a well-formed range in the writer's form (shortest lengths).
std::vector<uint8_t> Reencode(TlvReader reader) {
    std::vector<uint8_t> out;
    while (reader.Next()) {
        TlvBuffer element;
        TlvReader inner = reader;
        if (inner.Enter()) {
            element.AppendBytes(reader.Tag(), Reencode(inner));
        } else {
            std::vector<uint8_t> value;
            reader.GetBytes(value);
            element.AppendBytes(reader.Tag(), value);
        }
        Check(element.Valid());
        out.insert(out.end(), element.Data(), element.Data() + element.Size());
    }
    return out;
}

void CheckReencoding(const uint8_t* data, size_t size, bool pivMode) {
    TlvReader reader(data, size, pivMode);
    if (!reader.IsWellFormed()) return;
    const std::vector<uint8_t> once = Reencode(reader);
    Check(once.size() <= size);
    TlvReader again(once, pivMode);
    Check(again.IsWellFormed());
    Check(Reencode(again) == once);

    // Enclosed as one element, the same bytes come back out of it.
    TlvBuffer wrapped;
    wrapped.AppendBytes(0x80, once);
    wrapped.Enclose(0x7C);
    const std::vector<uint8_t> bytes = wrapped.Release();
    TlvReader outer(bytes, pivMode);
    Check(outer.Next() && outer.Tag() == 0x7C && outer.Enter() && outer.Next());
    Check(std::vector<uint8_t>(outer.Value(), outer.Value() + outer.ValueLength()) == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool pivMode : {false, true}) {
        Walk(TlvReader(data, size, pivMode));
        CheckReencoding(data, size, pivMode);
    }
    return 0;
}

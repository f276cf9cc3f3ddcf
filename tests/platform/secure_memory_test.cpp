#include "platform/secure_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

using Platform::SecureString;
using Platform::SecureWString;

namespace {

// True when every byte of the range is zero.
bool AllZero(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    return std::all_of(p, p + n, [](unsigned char c) { return c == 0; });
}

bool Contains(const void* data, size_t n, std::string_view needle) {
    std::string_view hay(static_cast<const char*>(data), n);
    return hay.find(needle) != std::string_view::npos;
}

// WipeSecret must clear the buffer's bytes, not only its size: the short text
// inside the object, a heap text, and the tail an earlier longer value left.
template <typename Text>
void ExpectWipedBuffer(Text text, const char* label) {
    using CharT = typename Text::value_type;
    const CharT* before = text.data();
    const size_t bytes = (text.capacity() + 1) * sizeof(CharT);
    Platform::WipeSecret(text);
    EXPECT_TRUE(text.empty()) << label;
    EXPECT_EQ(before, text.data()) << label;  // same buffer, so the check reads what was wiped
    EXPECT_TRUE(AllZero(text.data(), bytes)) << label;
}

TEST(WipeSecretTest, WipesTheWholeBufferOfEveryTextKind) {
    ExpectWipedBuffer(std::string("1234"), "short text kept inside the object");
    ExpectWipedBuffer(std::string("Password123!-and-a-long-answer"), "text on the heap");
    std::string shortened("a-long-answer-that-fills-the-heap-buffer");
    shortened.assign("ab");  // the old tail stays in the buffer past the new end
    ExpectWipedBuffer(shortened, "shortened text");
    ExpectWipedBuffer(std::wstring(L"1234"), "short wide text");
    ExpectWipedBuffer(std::wstring(L"a wide answer long enough for the heap"), "wide text on the heap");
    ExpectWipedBuffer(SecureString("1234"), "short secure text");
}

TEST(WipeSecretTest, WipesByteVectorsUpToTheirCapacity) {
    for (std::vector<uint8_t> bytes :
         {std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>(300, 0xAB), std::vector<uint8_t>{}}) {
        bytes.reserve(bytes.size() + 8);
        if (!bytes.empty()) bytes.pop_back();  // a byte past the end still holds a value
        const uint8_t* before = bytes.data();
        const size_t capacity = bytes.capacity();
        Platform::WipeSecret(bytes);
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(before, bytes.data());
        EXPECT_TRUE(AllZero(bytes.data(), capacity));
    }
    Platform::SecureBytes key{9, 9, 9, 9};
    const uint8_t* data = key.data();
    Platform::WipeSecret(key);
    EXPECT_TRUE(AllZero(data, key.capacity()));
}

TEST(WipeSecretTest, ScopeExitWipes) {
    std::string pin("87654321");
    const char* data = pin.data();
    { Platform::WipeSecretOnExit wipe(pin); }
    EXPECT_TRUE(pin.empty());
    EXPECT_TRUE(AllZero(data, pin.capacity()));
}

// The destructor of a secure text wipes the storage inside the object, which
// no allocator sees: build one in a buffer we can still read afterwards.
TEST(SecureStringTest, DestructorWipesShortTextInsideTheObject) {
    alignas(SecureString) unsigned char storage[sizeof(SecureString)];
    auto* pin = new (storage) SecureString("4711");
    ASSERT_TRUE(Contains(storage, sizeof storage, "4711"));  // the text really lives inside
    pin->~SecureString();
    EXPECT_FALSE(Contains(storage, sizeof storage, "4711"));

    alignas(SecureWString) unsigned char wide[sizeof(SecureWString)];
    auto* code = new (wide) SecureWString(L"42");
    code->~SecureWString();
    EXPECT_FALSE(Contains(wide, sizeof wide,
                          std::string_view("4\0\0\0"
                                           "2",
                                           5)));
}

TEST(SecureStringTest, ClearAndMovesWipeTheBuffer) {
    SecureString answer("the name of my first teacher, in full");
    const char* heap = answer.data();
    const size_t capacity = answer.capacity();
    answer.clear();
    EXPECT_TRUE(AllZero(heap, capacity + 1));

    SecureString from("1234");
    const char* inline_buffer = from.data();
    SecureString to(std::move(from));
    EXPECT_EQ("1234", to);
    EXPECT_TRUE(from.empty());
    EXPECT_FALSE(Contains(inline_buffer, from.capacity(), "1234"));

    SecureString assigned("old secret");
    SecureString source("5678");
    const char* source_buffer = source.data();
    assigned = std::move(source);
    EXPECT_EQ("5678", assigned);
    EXPECT_FALSE(Contains(source_buffer, source.capacity(), "5678"));
}

TEST(SecureStringTest, ReadsAndEditsAsAString) {
    SecureString pin = "12";
    pin += "34";
    pin.push_back('5');
    EXPECT_EQ(5u, pin.size());
    EXPECT_EQ(std::string_view("12345"), std::string_view(pin));
    SecureString copy = pin;
    copy = "x";
    EXPECT_EQ("x", copy);
    EXPECT_EQ("12345", pin);
    SecureWString wide(L"abc");
    EXPECT_EQ(std::wstring_view(L"abc"), std::wstring_view(wide));
}

}  // namespace

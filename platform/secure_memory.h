// Memory for secrets: wiped when released, and kept out of swap where the
// system allows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Platform {

// Overwrites n bytes in a way the compiler cannot remove.
void Wipe(void* data, size_t n);

// Overwrites a text's whole buffer and empties it. The buffer is taken at its
// capacity, so a short text kept inside the string object itself and the
// bytes left past the end by an earlier, longer value are wiped too (an
// allocator that wipes on free never sees either).
template <typename CharT, typename Traits, typename Alloc>
void WipeSecret(std::basic_string<CharT, Traits, Alloc>& text) noexcept {
    text.resize(text.capacity());  // within the capacity: never allocates
    Wipe(text.data(), (text.size() + 1) * sizeof(CharT));
    text.clear();
}

// The same for a byte vector (a key, a command carrying a PIN).
template <typename T, typename Alloc>
void WipeSecret(std::vector<T, Alloc>& bytes) noexcept {
    static_assert(std::is_trivially_copyable_v<T>, "only plain bytes are wiped");
    bytes.resize(bytes.capacity());
    Wipe(bytes.data(), bytes.size() * sizeof(T));
    bytes.clear();
}

// Wipes a text or byte vector with WipeSecret when the scope ends.
template <typename Container>
class WipeSecretOnExit {
public:
    explicit WipeSecretOnExit(Container& secret) : secret_(secret) {}
    ~WipeSecretOnExit() { WipeSecret(secret_); }
    WipeSecretOnExit(const WipeSecretOnExit&) = delete;
    WipeSecretOnExit& operator=(const WipeSecretOnExit&) = delete;

private:
    Container& secret_;
};

// Locks pages in memory and leaves them out of core dumps; false where the
// system refuses to lock (the caller goes on).
bool LockMemory(const void* data, size_t n);
void UnlockMemory(const void* data, size_t n);

// An allocator that locks its blocks and wipes them before they are freed.
template <typename T>
struct SecureAllocator {
    using value_type = T;
    SecureAllocator() noexcept = default;
    template <typename U>
    SecureAllocator(const SecureAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        T* p = std::allocator<T>().allocate(n);
        LockMemory(p, n * sizeof(T));
        return p;
    }
    void deallocate(T* p, size_t n) noexcept {
        Wipe(p, n * sizeof(T));
        UnlockMemory(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const SecureAllocator<U>&) const noexcept {
        return true;
    }
};

using SecureBytes = std::vector<uint8_t, SecureAllocator<uint8_t>>;

// A text holding a secret (a PIN, an answer, a code). Its heap blocks are
// locked and wiped when freed; clear() and the destructor also wipe the
// whole buffer, the short-text storage inside the object included. A moved-
// from value is wiped at once. Use it as the string it derives from; it
// converts to a string_view for reading.
template <typename CharT>
class BasicSecureString : public std::basic_string<CharT, std::char_traits<CharT>, SecureAllocator<CharT>> {
    using Base = std::basic_string<CharT, std::char_traits<CharT>, SecureAllocator<CharT>>;

public:
    using Base::Base;
    using Base::operator=;
    BasicSecureString() noexcept = default;
    BasicSecureString(const BasicSecureString&) = default;
    BasicSecureString(BasicSecureString&& other) noexcept : Base(std::move(other.Text())) { other.clear(); }
    BasicSecureString& operator=(const BasicSecureString& other) {
        if (this != &other) {
            clear();
            Base::operator=(other);
        }
        return *this;
    }
    BasicSecureString& operator=(BasicSecureString&& other) noexcept {
        if (this != &other) {
            clear();
            Base::operator=(std::move(other.Text()));
            other.clear();
        }
        return *this;
    }
    ~BasicSecureString() { WipeSecret(Text()); }

    void clear() noexcept { WipeSecret(Text()); }

private:
    Base& Text() noexcept { return *this; }
};

using SecureString = BasicSecureString<char>;
using SecureWString = BasicSecureString<wchar_t>;

// Wipes a fixed object (an array, a key schedule) when it leaves scope. For a
// string or a vector use WipeSecretOnExit: this would wipe only the object's
// pointers.
template <typename T>
class WipeOnExit {
    static_assert(std::is_trivially_copyable_v<T>, "use WipeSecretOnExit for strings and vectors");

public:
    explicit WipeOnExit(T& object) : object_(object) {}
    ~WipeOnExit() { Wipe(&object_, sizeof(T)); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    T& object_;
};

}  // namespace Platform

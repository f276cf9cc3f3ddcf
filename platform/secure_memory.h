// Memory for secrets: wiped when released, and kept out of swap where the
// system allows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Platform {

// Overwrites n bytes in a way the compiler cannot remove.
void Wipe(void* data, size_t n);

// Locks pages in memory; false where the system refuses (the caller goes on).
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
    bool operator==(const SecureAllocator<U>&) const noexcept { return true; }
};

using SecureBytes = std::vector<uint8_t, SecureAllocator<uint8_t>>;

// Wipes a fixed object (an array, a key schedule) when it leaves scope.
template <typename T>
class WipeOnExit {
public:
    explicit WipeOnExit(T& object) : object_(object) {}
    ~WipeOnExit() { Wipe(&object_, sizeof(T)); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    T& object_;
};

}  // namespace Platform

/*
 * Replaces the global operator new and delete so that each allocation made by a thread bumps that
 * thread's counter while the thread is armed, and exposes arming, reading and a scoped counter
 * built on them. The arm flag and the count are thread_local, so only allocations made on the
 * thread that armed the counter are counted. ScopedAllocationCounter records the count and arms
 * counting, then restores the earlier arm state when it is destroyed, so scopes can nest. In
 * sanitizer builds the replacements are left out and allocationCountingAvailable() reports false.
 */
#include "common/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Sanitizer runtimes bring their own operator new/delete; there the counter is not available.
#if defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  #define VK_SANITIZER_OWNS_NEW 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VK_SANITIZER_OWNS_NEW 1
#endif

namespace
{
thread_local bool countingArmed = false;
thread_local std::size_t allocationCount = 0;

void* allocateOrThrow (std::size_t size)
{
    if (countingArmed)
        ++allocationCount;

    // malloc (0) may return null, which would turn a legal zero-size new into bad_alloc; asking
    // for one byte avoids that.
    if (size == 0)
        size = 1;

    if (auto* p = std::malloc (size))
        return p;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (countingArmed)
        ++allocationCount;

    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a whole multiple of the alignment, so the size is rounded
    // up: 40 bytes at alignment 32 become 64. A size of zero is turned into one alignment unit
    // below.
    size = (size + align - 1) / align * align;

    if (auto* p = std::aligned_alloc (align, size == 0 ? align : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

namespace vktest
{
bool armAllocationCounting (bool shouldCount) noexcept
{
    const auto previous = countingArmed;
    countingArmed = shouldCount;
    return previous;
}

std::size_t allocationCountOnThisThread() noexcept { return allocationCount; }

bool allocationCountingAvailable() noexcept
{
#if VK_SANITIZER_OWNS_NEW
    return false;
#else
    return true;
#endif
}

// startCount is taken before counting is armed, so allocations() counts only from here; wasArmed
// keeps the enclosing scope's state for the destructor to restore.
ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocationCount), wasArmed (armAllocationCounting (true))
{
}

ScopedAllocationCounter::~ScopedAllocationCounter() { armAllocationCounting (wasArmed); }

std::size_t ScopedAllocationCounter::allocations() const { return allocationCount - startCount; }
} // namespace vktest

#if ! VK_SANITIZER_OWNS_NEW
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms share the counting path and turn its bad_alloc into nullptr.
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }

// Plain and aligned blocks both come from malloc or aligned_alloc, so free releases either kind,
// and the size and alignment arguments can be ignored.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

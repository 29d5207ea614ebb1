#include "KWTestAllocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local int allocationsBeforeFailure = -1;
std::atomic<const void*> watchedAddress{nullptr};
std::atomic<bool> watchedFreed{false};

} // namespace

void kwtest::failAllocationAfter(int allocationsToLetThrough) { allocationsBeforeFailure = allocationsToLetThrough; }

void kwtest::stopFailingAllocations() { allocationsBeforeFailure = -1; }

void kwtest::watchDeallocation(const void* address)
{
    watchedFreed.store(false);
    watchedAddress.store(address);
}

bool kwtest::watchedAddressFreed() { return watchedFreed.load(); }

// The library's operator new[] and sized or array deletes fall back on these
// two, so they see every ordinary allocation of the tested code. (The
// compiler sees malloc behind new here and would warn about every delete.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    if (memory && memory == watchedAddress.load(std::memory_order_relaxed))
        watchedFreed.store(true);
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept { ::operator delete(memory); }

TEST(KWTestAllocation, failsTheChosenAllocationOnly)
{
    // The allocation functions are called directly: a compiler may leave out
    // the allocation of a new-expression whose storage nothing needs (clang
    // does), which would shift the count.
    void* first = nullptr;
    {
        kwtest::FailAllocationAfter failure(1);
        first = ::operator new(sizeof(int));
        EXPECT_THROW(::operator delete(::operator new(sizeof(int))), std::bad_alloc);
        kwtest::watchDeallocation(first);
        ::operator delete(::operator new(sizeof(int))); // disarmed after firing
    }
    EXPECT_FALSE(kwtest::watchedAddressFreed());
    ::operator delete(first);
    EXPECT_TRUE(kwtest::watchedAddressFreed());
    kwtest::watchDeallocation(nullptr);
}
